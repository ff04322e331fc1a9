#include "timing/Delay.h"

#include <chrono>

#include "platform/Platform.h"

volatile std::uint16_t DelayCount = 0;

namespace {

constexpr std::uint16_t CalibrationLimit = 50000;
constexpr std::uint16_t MillisecondsPerTick = 55;
// A tick source that never moves must not hold up the start: the wait for
// the first edge gives up after several ticks' worth of time.
constexpr auto LongestEdgeWait = std::chrono::milliseconds(250);

// A word that is never written, read by the delay loop where the
// calibration reads the tick count, so that both loops do the same work.
volatile std::uint32_t ConstantWord = 0;

std::uint16_t LowWord(const volatile std::uint32_t* word) { return static_cast<std::uint16_t>(*word & 0xFFFF); }

// The one busy loop, shared by calibration and delay so that an iteration
// costs the same in both: count until the counter reaches DelayCount or
// the low word of *word differs from reference.  Both memory reads happen
// in every iteration.
[[gnu::noinline]] std::uint16_t CountIterations(const volatile std::uint32_t* word, std::uint16_t reference) {
  std::uint16_t counter = 0;
  for (;;) {
    ++counter;
    const std::uint16_t limit = DelayCount;
    const std::uint16_t current = LowWord(word);
    if (counter == limit || current != reference) return counter;
  }
}

void WaitForTickEdge(const volatile std::uint32_t* tick) {
  const std::uint16_t start = LowWord(tick);
  const auto giveUp = std::chrono::steady_clock::now() + LongestEdgeWait;
  for (std::uint32_t spins = 1; LowWord(tick) == start; ++spins)
    if (spins % 4096 == 0 && std::chrono::steady_clock::now() >= giveUp) return;
}

}  // namespace

void CalibrateDelay() {
  // The platform keeps the tick word current on its own; nothing to enable.
  const volatile std::uint32_t* tick = Machine().BiosTickWord();
  DelayCount = CalibrationLimit;
  WaitForTickEdge(tick);
  const std::uint16_t reference = LowWord(tick);
  const std::uint16_t counter = CountIterations(tick, reference);
  DelayCount = static_cast<std::uint16_t>(counter / MillisecondsPerTick);
}

void PrepareDelay() {
  if (DelayCount == 0) CalibrateDelay();
}

void DelayMs(std::uint16_t milliseconds) {
  if (milliseconds == 0) return;
  PrepareDelay();
  // The program waits: whatever it drew so far should be seen meanwhile.
  Machine().PresentScreen();
  for (std::uint32_t ms = 0; ms < milliseconds; ++ms) {
    const std::uint16_t reference = LowWord(&ConstantWord);
    (void)CountIterations(&ConstantWord, reference);
  }
}
