#pragma once
// The BIOS tick count from the system clock: clock ticks since local
// midnight, 1,573,040 a day (about 18.2 a second), back to 0 at midnight.
// Where within a tick the count stands at a given moment (its phase) is
// free, as on a PC; the platform fixes it once at start-up.
#include <cstdint>
#include <ctime>

constexpr std::uint32_t BiosTicksPerDay = 1573040;
constexpr std::int64_t NsPerDay = 86'400'000'000'000;

// The count at nsOfDay nanoseconds after local midnight, the clock running
// phaseNs ahead of the wall clock (0 <= phaseNs < one tick).
std::uint32_t TicksAt(std::int64_t nsOfDay, std::int64_t phaseNs);

// The first moment after nsOfDay at which the count changes, in nanoseconds
// after the same midnight (it may lie past the end of the day).
std::int64_t NextTickEdge(std::int64_t nsOfDay, std::int64_t phaseNs);

// The phase that puts a tick edge exactly at nsOfDay.
std::int64_t PhaseWithEdgeAt(std::int64_t nsOfDay);

// One reading of the system clock, and the same moment in nanoseconds
// after local midnight.
struct ClockReading {
  timespec Real{};
  std::int64_t NsOfDay = 0;
};
ClockReading ReadLocalClock();
// The same for a moment read before.
ClockReading LocalClockAt(const timespec& real);
