#include "timing/TickTimer.h"

#include "platform/Platform.h"

// All arithmetic is 32-bit two's complement: sums and products are formed
// on unsigned values, where wrapping is defined, and read back as signed.

namespace {

std::int32_t Wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }
std::uint32_t Bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }

std::int32_t Now() { return Wrap(Machine().TickCount()); }

}  // namespace

// One second is 1675/92 ticks; the product comes first so the fraction is
// kept, and only its low 32 bits.
std::int32_t SecondsToTicks(std::int32_t seconds) { return Wrap(Bits(seconds) * 1675u) / 92; }

// The 9 ticks added are about half a second, so the result is rounded.
std::int32_t TicksToSeconds(std::int32_t ticks) { return Wrap((Bits(ticks) + 9u) * 92u) / 1675; }

void StartTimerTicks(TickTimer& timer, std::int32_t ticks) {
  if (ticks > TicksPerDay) ticks = TicksPerDay;
  timer.StartTick = Now();
  timer.EndTick = Wrap(Bits(timer.StartTick) + Bits(ticks));
}

void StartTimer(TickTimer& timer, std::int32_t seconds) { StartTimerTicks(timer, SecondsToTicks(seconds)); }

std::int32_t RemainingTicks(TickTimer timer) {
  const std::int32_t now = Now();
  std::int32_t left;
  if (now >= timer.StartTick)
    left = Wrap(Bits(timer.EndTick) - Bits(now));
  else  // the count went back to 0 at midnight since the start
    left = Wrap(Bits(timer.EndTick) - Bits(TicksPerDay) - Bits(now));
  return left < 0 ? 0 : left;
}

std::int32_t RemainingSeconds(TickTimer timer) { return TicksToSeconds(RemainingTicks(timer)); }
