#include "export/BbsId.h"

#include "util/TextHelpers.h"

ShortString<8> MakeBbsId(const ShortString<255>& argument) {
  ShortString<8> cut = argument;
  return UpperCase(cut);
}

namespace {

bool IsFileNameCharacter(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_{}~`").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool IsValidBbsId(std::string_view id) {
  if (id.empty() || id.size() > 8 || id.front() == '-') return false;
  for (char c : id)
    if (!IsFileNameCharacter(static_cast<unsigned char>(c))) return false;
  return true;
}
