#pragma once
// Upper-casing, decimal conversion and fixed-width filling of texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ShortString.h"

ShortString<255> UpperCase(const ShortString<255>& s);
ShortString<11> IntToText(std::int32_t n);
ShortString<255> PadRight(const ShortString<255>& s, char fill, std::uint8_t width);
ShortString<255> PadLeft(const ShortString<255>& s, char fill, std::uint8_t width);
// Digits with "," before the last three (from 1,000) and the last seven
// (from 1,000,000), then padded on the left with blanks to width.
ShortString<25> GroupThousands(std::int32_t n, std::uint8_t width);

// How many leading bytes of text to keep so that at most `limit` stay: when
// the text is valid UTF-8, no character is split (the cut comes before the
// one that would not fit); other text is cut at `limit` bytes.  A sequence
// that the end of the text cuts short counts as valid when the text fills
// `whole` bytes, the most its reader took of a longer line.
std::size_t CharacterCut(std::string_view text, std::size_t limit, std::size_t whole);
