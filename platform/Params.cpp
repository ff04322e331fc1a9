#include "platform/Params.h"

#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace {

// The command tail as DOS hands it over: the arguments joined by one blank.
std::string CommandTail() {
  std::string tail;
  for (const std::string& a : Machine().Arguments()) {
    if (!tail.empty()) tail += ' ';
    tail += a;
  }
  return tail;
}

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Word n (from 1) of the tail, empty when there are fewer; *count gets the
// number of words.
std::string_view Word(std::string_view tail, int n, int* count) {
  std::string_view found;
  int words = 0;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsSeparator(tail[i])) ++i;
    if (i == tail.size()) break;
    std::size_t start = i;
    while (i < tail.size() && !IsSeparator(tail[i])) ++i;
    if (++words == n) found = tail.substr(start, i - start);
  }
  if (count) *count = words;
  return found;
}

}  // namespace

int ParamCount() {
  int count = 0;
  std::string tail = CommandTail();
  (void)Word(tail, 0, &count);
  return count;
}

ShortString<255> ParamStr(int n) {
  if (n < 1) return {};
  std::string tail = CommandTail();
  return ShortString<255>(Word(tail, n, nullptr));
}
