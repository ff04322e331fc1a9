#include "export/packet/HeaderStamps.h"

namespace {

bool Digits(std::string_view s, std::size_t from, std::size_t count) {
  if (from + count > s.size()) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int Number(std::string_view s, std::size_t from, std::size_t count) {
  int n = 0;
  for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (s[i] - '0');
  return n;
}

// Whether the line is `pattern`, where 9 stands for any digit and every
// other character for itself.
bool Matches(std::string_view line, std::string_view pattern) {
  if (line.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (pattern[i] == '9' ? !Digits(line, i, 1) : line[i] != pattern[i]) return false;
  }
  return true;
}

ShortString<8> Dashed(std::string_view month, std::string_view day, std::string_view year) {
  ShortString<8> d(month);
  d += '-';
  d += day;
  d += '-';
  d += year;
  return d;
}

}  // namespace

std::optional<ShortString<8>> DateInHeaderForm(std::string_view line) {
  if (Matches(line, "9999-99-99")) return Dashed(line.substr(5, 2), line.substr(8, 2), line.substr(2, 2));
  if (Matches(line, "99/99/99")) return Dashed(line.substr(0, 2), line.substr(3, 2), line.substr(6, 2));
  if (Matches(line, "99/99/9999") || Matches(line, "99-99-9999"))
    return Dashed(line.substr(0, 2), line.substr(3, 2), line.substr(8, 2));
  return std::nullopt;
}

bool IsHeaderDate(std::string_view positions) {
  if (!Matches(positions, "99-99-99")) return false;
  const int month = Number(positions, 0, 2), day = Number(positions, 3, 2), year = Number(positions, 6, 2);
  constexpr int DaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > DaysIn[month - 1]) return false;
  return !(month == 2 && day == 29 && year % 4 != 0);
}

bool IsHeaderTime(std::string_view positions) {
  return Matches(positions, "99:99") && Number(positions, 0, 2) < 24 && Number(positions, 3, 2) < 60;
}
