#include "tools/vxcmd/CommandTail.h"

#include "common/Words.h"

std::optional<std::string> CommandAfterSwitch(const std::vector<std::string>& args) {
  std::string tail;
  for (const auto& arg : args) {
    if (!tail.empty()) tail += ' ';
    tail += arg;
  }
  std::size_t at = 0;
  while (at < tail.size() && IsWordSeparator(tail[at])) ++at;
  if (tail.size() - at < 2 || tail[at] != '/' || (tail[at + 1] != 'C' && tail[at + 1] != 'c')) return std::nullopt;
  return tail.substr(at + 2);
}
