#pragma once
// One key as a 16-bit key code: scan code, +256 when the character is 0,
// +512 for Ctrl, +512 for Alt.
#include <cstdint>

std::uint16_t ReadKeyCode();
