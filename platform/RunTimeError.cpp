#include "platform/RunTimeError.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/Platform.h"

CodeLocation CodeLocation::From(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  // FNV-1a folded to 16 bits: stable for a file name, short enough to print.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : file) h = (h ^ c) * 16777619u;
  CodeLocation loc;
  loc.Segment = static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFF));
  loc.Offset = static_cast<std::uint16_t>(where.line());
  return loc;
}

void RaiseRunTimeError(std::uint16_t code, std::source_location where) {
  throw RunTimeError{code, CodeLocation::From(where)};
}

std::string RunTimeErrorText(const RunTimeError& e) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.", static_cast<unsigned>(e.Code % 1000),
                static_cast<unsigned>(e.Where.Segment), static_cast<unsigned>(e.Where.Offset));
  return text;
}

void EndWithRunTimeError(const RunTimeError& e) {
  Platform& pc = Machine();
  pc.LeaveScreen();
  std::string line = RunTimeErrorText(e) + "\n";
  pc.WriteError(line.data(), line.size());
  pc.Exit(e.Code);
  std::abort();  // Exit does not return
}
