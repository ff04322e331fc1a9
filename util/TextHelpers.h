#pragma once
// Upper-casing, decimal conversion and fixed-width filling of texts.
#include <cstdint>

#include "platform/ShortString.h"

ShortString<255> UpperCase(const ShortString<255>& s);
ShortString<11> IntToText(std::int32_t n);
ShortString<255> PadRight(const ShortString<255>& s, char fill, std::uint8_t width);
ShortString<255> PadLeft(const ShortString<255>& s, char fill, std::uint8_t width);
// Digits with "," before the last three (from 1,000) and the last seven
// (from 1,000,000), then padded on the left with blanks to width.
ShortString<25> GroupThousands(std::int32_t n, std::uint8_t width);
