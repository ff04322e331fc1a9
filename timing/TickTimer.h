#pragma once
// Countdowns on the BIOS tick count, in 32-bit signed arithmetic.
#include <cstdint>

constexpr std::int32_t TicksPerDay = 1573040;

struct TickTimer {
  std::int32_t StartTick = 0;
  std::int32_t EndTick = 0;
};

std::int32_t SecondsToTicks(std::int32_t seconds);
std::int32_t TicksToSeconds(std::int32_t ticks);
void StartTimerTicks(TickTimer& timer, std::int32_t ticks);
void StartTimer(TickTimer& timer, std::int32_t seconds);
std::int32_t RemainingTicks(TickTimer timer);
std::int32_t RemainingSeconds(TickTimer timer);
