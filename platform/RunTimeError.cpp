#include "platform/RunTimeError.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/ShownText.h"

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

std::string CodeInWords(int code) {
  switch (code) {
    case DosFileNotFound: return "no such file";
    case DosPathNotFound: return "no such directory";
    case DosTooManyOpenFiles: return "too many open files";
    case DosAccessDenied: return "permission denied";
    case DosInvalidHandle: return "invalid handle";
    case DosNotEnoughMemory: return "not enough memory";
    case DosNoMoreFiles: return "no more files";
    case RtDiskReadError: return "read error";
    case RtDiskWriteError: return "write error or disk full";
    case RtFileNotAssigned: return "file not assigned";
    case RtFileNotOpen: return "file not open";
    case RtInvalidNumericFormat: return "not a number";
    case RtWriteProtected: return "read-only file system";
    case RtWriteProtected + 2: return "drive not ready";
    case RtWriteProtected + 7: return "unknown medium";
    case RtWriteProtected + 12: return "input/output error";
    case RtRangeCheckError: return "out of range";
    case RtHeapOverflow: return "out of memory";
    case RtArithmeticOverflow: return "too large";
    default:
      if (code > RtWriteProtected && code <= RtWriteProtected + 12) return "device fault";
      return "error " + std::to_string(code);
  }
}

std::string RunTimeErrorMessage(const RunTimeError& e) {
  std::string line;
  if (!e.File.empty()) {
    std::string file = e.File;
    for (char& c : file)
      if (c == '\\') c = '/';
    line = "vxpack: " + ShownText(file) + ": " + (e.Reason.empty() ? CodeInWords(e.Code) : e.Reason) + "\n";
  } else if (!e.Reason.empty()) {
    line = "vxpack: " + e.Reason + "\n";
  }
  line += RunTimeErrorText(e) + "\n";
  return line;
}

std::string DosErrorInWords(int code) { return "DOS error " + std::to_string(code) + ": " + CodeInWords(code); }

void EndWithRunTimeError(const RunTimeError& e) {
  Platform& pc = Machine();
  pc.LeaveScreen();
  const std::string line = RunTimeErrorMessage(e);
  pc.WriteError(line.data(), line.size());
  pc.Exit(e.Code);
  std::abort();  // Exit does not return
}
