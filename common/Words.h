#pragma once
// A command line's words as DOS splits them: at runs of bytes 0 to 32.  No
// quoting, no escapes, no variables: every other byte is part of a word.
#include <string>
#include <string_view>
#include <vector>

// True for the bytes that separate words (0 to 32, the blank included).
bool IsWordSeparator(char c);

std::vector<std::string> SplitWords(std::string_view line);
