#include "tools/vxcmd/CommandTail.h"

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::optional<std::string> CommandAfterSwitch(const std::vector<std::string>& args) {
  std::string tail;
  for (const auto& arg : args) {
    if (!tail.empty()) tail += ' ';
    tail += arg;
  }
  std::size_t at = 0;
  while (at < tail.size() && IsBlank(tail[at])) ++at;
  if (tail.size() - at < 2 || tail[at] != '/' || (tail[at + 1] != 'C' && tail[at + 1] != 'c')) return std::nullopt;
  return tail.substr(at + 2);
}

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) return words;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.emplace_back(line.substr(at, end - at));
    at = end;
  }
}
