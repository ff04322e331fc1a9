#include "platform/Params.h"

#include <string>
#include <vector>

#include "common/Words.h"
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

}  // namespace

int ParamCount() { return static_cast<int>(SplitWords(CommandTail()).size()); }

ShortString<255> ParamStr(int n) {
  if (n < 1) return {};
  const std::vector<std::string> words = SplitWords(CommandTail());
  if (static_cast<std::size_t>(n) > words.size()) return {};
  return ShortString<255>(words[static_cast<std::size_t>(n) - 1]);
}
