#pragma once
// A busy-loop millisecond delay calibrated against the BIOS tick count.
#include <cstdint>

// Busy-loop iterations per millisecond; 0 until CalibrateDelay has run.
extern volatile std::uint16_t DelayCount;

void CalibrateDelay();
void DelayMs(std::uint16_t milliseconds);
