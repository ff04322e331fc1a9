#include "export/BbsId.h"

#include <string>

#include "common/Words.h"
#include "export/Complain.h"
#include "export/ExitCodes.h"
#include "platform/RunTimeError.h"
#include "platform/ShownText.h"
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

// Blanks and control characters would split the argument into words, and
// only part of it would name the packet.
bool IsOneWord(std::string_view argument) {
  if (argument.empty()) return false;
  for (char c : argument)
    if (IsWordSeparator(c)) return false;
  return true;
}

[[noreturn]] void Refuse(const std::string& shown) {
  Complain("\"" + shown +
           "\" is not a valid BBS ID: it names files and goes into the archiver's command line, so it must be "
           "1 to 8 letters, digits or ! # $ % & ' ( ) - @ ^ _ { } ~ ` and must not begin with -");
  throw ProgramHalt{ExitInvalidBbsId};
}

}  // namespace

bool IsValidBbsId(std::string_view id) {
  if (id.empty() || id.size() > 8 || id.front() == '-') return false;
  for (char c : id)
    if (!IsFileNameCharacter(static_cast<unsigned char>(c))) return false;
  return true;
}

ShortString<8> BbsIdOrRefuse(std::string_view argument) {
  if (!IsOneWord(argument)) Refuse(ShownArgument(argument));
  const ShortString<8> bbsId = MakeBbsId(ShortString<255>(argument));
  if (!IsValidBbsId(bbsId.View())) Refuse(ShownArgument(bbsId.View()));
  return bbsId;
}
