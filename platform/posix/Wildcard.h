#pragma once
// DOS wildcard matching of one name against one pattern, without regard to
// case.  Name and pattern are split at their last dot and the base names
// and the extensions are matched apart: '*' matches any run of characters
// within its part, '?' one character (or none at the end of its part).
#include <string_view>

bool WildcardMatch(std::string_view pattern, std::string_view name);
bool HasWildcards(std::string_view pattern);
