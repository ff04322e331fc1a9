#pragma once
// The PC's character set (code page 437) and how its characters reach a
// terminal: as Unicode, through the VT100 line-drawing set, or as plain
// ASCII stand-ins.
#include <cstdint>
#include <optional>
#include <string>

// The Unicode character that the PC shows for the code; code 0 shows as a
// blank and comes out as a space.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code that shows the Unicode character, when there is one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// Appends the UTF-8 form of the character.
void AppendUtf8(std::string& out, char32_t character);

// The letter of the VT100 alternate character set (as named in terminfo's
// acsc) that draws the code, or 0 when the set has nothing for it.  Double
// lines come out as single ones.
char Cp437ToAcs(std::uint8_t code);

// A printable ASCII character that stands in for the code: the code itself
// when it is printable ASCII, '-', '=', '|', '+' or '#' for lines, corners
// and blocks, a space for the blank codes and '?' for the rest.
char Cp437ToAscii(std::uint8_t code);
