#include "common/Words.h"

bool IsWordSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && IsWordSeparator(line[at])) ++at;
    if (at == line.size()) return words;
    std::size_t end = at;
    while (end < line.size() && !IsWordSeparator(line[end])) ++end;
    words.emplace_back(line.substr(at, end - at));
    at = end;
  }
}
