#pragma once
// Names compared without regard to case, the way DOS compares them: only
// the ASCII letters fold; every other byte, accented letters included,
// stands for itself.
#include <string_view>

// The byte as it is compared: a lower-case ASCII letter as its capital.
char FoldCase(char c);

// True when a and b are the same bytes but for the case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);
