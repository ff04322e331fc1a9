#pragma once
// The shape of UTF-8 text, for the programs' texts that may be UTF-8 or
// the PC's character set: where to cut one, and how to show it.
#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 sequence at text[i], 0 for none;
// *cutShort tells whether the text ends inside a sequence that was
// well-formed so far.  Overlong forms, surrogates and code points above
// U+10FFFF are no sequence.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, bool* cutShort);

// How many bytes at the start of the text are ASCII (below 0x80).
std::size_t AsciiPrefixLength(std::string_view text);

// Whether the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
