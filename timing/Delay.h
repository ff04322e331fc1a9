#pragma once
// A busy-loop millisecond delay calibrated against the BIOS tick count.
#include <cstdint>

// Busy-loop iterations per millisecond; 0 until CalibrateDelay has run.
extern volatile std::uint16_t DelayCount;

void CalibrateDelay();
// Calibrates the delay when that has not been done yet: the first wait
// pays for it, and a run that never waits never does.
void PrepareDelay();
// Waits; calibrates first when nothing has (PrepareDelay).
void DelayMs(std::uint16_t milliseconds);
