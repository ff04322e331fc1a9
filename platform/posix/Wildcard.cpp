#include "platform/posix/Wildcard.h"

#include "common/IgnoringCase.h"

namespace {

// Matches one part (base name or extension).  Iterative with one backtrack
// point per '*', so a long name never costs more than length × pattern.
bool MatchPart(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      // A '*' that ends the part matches all that is left of it.
      if (pi + 1 == p.size()) return true;
      starP = pi++;
      starS = si;
    } else if (pi < p.size() && (p[pi] == '?' || FoldCase(p[pi]) == FoldCase(s[si]))) {
      ++pi;
      ++si;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  // What is left of the pattern may match nothing: '*' and trailing '?'.
  while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) ++pi;
  return pi == p.size();
}

void SplitAtLastDot(std::string_view s, std::string_view& base, std::string_view& ext) {
  std::size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) {
    base = s;
    ext = {};
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::string_view pb, pe, nb, ne;
  SplitAtLastDot(pattern, pb, pe);
  SplitAtLastDot(name, nb, ne);
  return MatchPart(pb, nb) && MatchPart(pe, ne);
}

bool HasWildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }
