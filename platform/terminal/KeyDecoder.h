#pragma once
// Turns the bytes a terminal sends for key presses into the keys a PC
// keyboard BIOS reports: the character, the scan code of a US keyboard and
// the shift state (Ctrl from control characters, Alt from an Esc prefix,
// both from the modifier parameter of the xterm sequences).
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Platform.h"

// Shift-state bit of a key typed with Shift (left Shift on a PC).
enum : std::uint8_t { ShiftLeftShift = 0x02 };

struct DecodedKey {
  // Bytes taken from the front of the input.  0 means that the input is
  // empty or begins a sequence that may still go on.
  std::size_t Consumed = 0;
  // False when the bytes taken stand for no key (an unknown sequence, a
  // character the PC cannot show).
  bool HasKey = false;
  KeyStroke Key;
  std::uint8_t Shift = 0;
};

// Decodes the first key of the input.  utf8: characters beyond ASCII come
// as UTF-8 (else each such byte is an ISO 8859-1 character).  complete: no
// more bytes are coming for now, so a sequence cut short stands as what it
// is so far (a lone Esc is the Esc key).
DecodedKey DecodeKey(std::span<const std::uint8_t> input, bool utf8, bool complete);
