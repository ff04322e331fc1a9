#include "platform/terminal/BiosClock.h"

namespace {

// Ticks per nanosecond as a reduced fraction: 1,573,040 / 86,400e9.
constexpr std::int64_t TickNumerator = 98'315;
constexpr std::int64_t TickDenominator = 5'400'000'000'000;
static_assert(TickNumerator * 16 == BiosTicksPerDay && TickDenominator * 16 == NsPerDay);

using Wide = __int128;

// Ticks from the start of the shifted day to ns, rounded down.
std::int64_t WholeTicks(std::int64_t ns) { return static_cast<std::int64_t>(Wide(ns) * TickNumerator / TickDenominator); }

// The first nanosecond at which the count has reached tick k.
std::int64_t EdgeOf(std::int64_t k) {
  return static_cast<std::int64_t>((Wide(k) * TickDenominator + TickNumerator - 1) / TickNumerator);
}

}  // namespace

std::uint32_t TicksAt(std::int64_t nsOfDay, std::int64_t phaseNs) {
  return static_cast<std::uint32_t>(WholeTicks(nsOfDay + phaseNs) % BiosTicksPerDay);
}

std::int64_t NextTickEdge(std::int64_t nsOfDay, std::int64_t phaseNs) {
  return EdgeOf(WholeTicks(nsOfDay + phaseNs) + 1) - phaseNs;
}

std::int64_t PhaseWithEdgeAt(std::int64_t nsOfDay) {
  const std::int64_t k = static_cast<std::int64_t>((Wide(nsOfDay) * TickNumerator + TickDenominator - 1) / TickDenominator);
  return EdgeOf(k) - nsOfDay;
}

ClockReading ReadLocalClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalClockAt(now);
}

ClockReading LocalClockAt(const timespec& real) {
  ClockReading r;
  r.Real = real;
  tm local{};
  localtime_r(&r.Real.tv_sec, &local);
  // A leap second counts as the last second of its minute.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  r.NsOfDay = (static_cast<std::int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + second) * 1'000'000'000 +
              r.Real.tv_nsec;
  return r;
}
