#pragma once
// The run-time error path.  A checked operation that fails raises
// RunTimeError; it travels up to the program's entry, which writes
// "Runtime error NNN at SSSS:OOOO." on standard error and exits with the
// code.  A deliberate end of the program (a halting alert, Ctrl-C) raises
// ProgramHalt with its exit code.  Both unwind, so that whoever holds a
// half-written file can put it back first.
#include <cstdint>
#include <source_location>
#include <string>
#include <utility>

// Where a failed operation was called: SSSS identifies the source file (a
// 16-bit hash of its name), OOOO is the line in that file.
struct CodeLocation {
  std::uint16_t Segment = 0;
  std::uint16_t Offset = 0;
  static CodeLocation From(const std::source_location& where);
};

struct RunTimeError {
  RunTimeError(std::uint16_t code, CodeLocation where, std::string file = {}, std::string reason = {})
      : Code(code), Where(where), File(std::move(file)), Reason(std::move(reason)) {}

  std::uint16_t Code;
  CodeLocation Where;
  // The file the failed operation was on, as a DOS path, when the one who
  // caught it on the way up knows; and why, in words, when the code alone
  // does not say it well (a reason without a file says it all, the file in
  // it too).  Both empty for the plain message.
  std::string File;
  std::string Reason;
};

// Whether the error says what failed: a file, or a reason, which without a
// file says it all.  One that does not is named by whoever knows the file.
inline bool SaysWhatFailed(const RunTimeError& e) { return !e.File.empty() || !e.Reason.empty(); }

struct ProgramHalt {
  int ExitCode;
};

// Raises RunTimeError(code) located at `where`.
[[noreturn]] void RaiseRunTimeError(std::uint16_t code,
                                    std::source_location where = std::source_location::current());

// Raises RunTimeError when code is not 0.
inline void CheckIo(int code, std::source_location where = std::source_location::current()) {
  if (code != 0) RaiseRunTimeError(static_cast<std::uint16_t>(code), where);
}
// The same, naming the file the operation was on and, when given, why it
// matters.
inline void CheckIo(int code, std::string file, std::string reason = {},
                    std::source_location where = std::source_location::current()) {
  if (code != 0)
    throw RunTimeError{static_cast<std::uint16_t>(code), CodeLocation::From(where), std::move(file), std::move(reason)};
}

// "Runtime error 101 at 3F2A:0054." without the line end.
std::string RunTimeErrorText(const RunTimeError& e);

// What an error code means, in a few words: "permission denied" for 5.
std::string CodeInWords(int code);
// The code and what it means, for a warning: "DOS error 5: permission denied".
std::string DosErrorInWords(int code);

// The whole message, with its line ends: when the error names its file, a
// line "vxpack: FILE: REASON" (without a file, "vxpack: REASON" when there
// is one), then the line of RunTimeErrorText.
std::string RunTimeErrorMessage(const RunTimeError& e);

// Writes the message on standard error and exits with the code, the
// terminal put back first.
[[noreturn]] void EndWithRunTimeError(const RunTimeError& e);
