#pragma once
// The shape of UTF-8 text, for the programs' texts that may be UTF-8 or
// the PC's character set: where to cut one, and how to show it.
#include <cstddef>
#include <string_view>

// The length of the UTF-8 sequence that begins with `lead`, 0 for a byte
// that begins none; *low and *high bound its second byte.  Overlong forms,
// surrogates and code points above U+10FFFF are refused through those
// bounds.
std::size_t Utf8SequenceLength(unsigned char lead, unsigned char* low, unsigned char* high);

// Whether the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
