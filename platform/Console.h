#pragma once
// Console lines on standard output.  Every write is checked: a failed one
// ends the run through the run-time error path.  A Ctrl-C (or stop request)
// recorded since the last look makes the next write print "^C" and a line
// end and end the program with exit code 255, unless breaks are held.
#include <source_location>
#include <string_view>

// The exit code of a program ended by a break.
constexpr int BreakExitCode = 255;

void ConsoleWrite(std::string_view text, std::source_location where = std::source_location::current());
void ConsoleWriteLine(std::string_view text, std::source_location where = std::source_location::current());

// Ends the program as a break does: the keys typed ahead are dropped, "^C"
// is shown on a line of its own, and the exit code is 255.
[[noreturn]] void EndOnBreak();
// True once when a break has come in since the last look, unless breaks
// are held.
bool BreakCameIn();
// A point where the run may stop: when a break has come in since the last
// look, the program ends through EndOnBreak.
void StopIfBreakPending();
// From here on a break no longer ends the program, at a console write or
// anywhere else: the run has gone past the point where it could stop and
// still tell the truth, so it finishes and reports what really happened.
// Breaks are held for as long as the object lives, then put back as they
// were.
class HeldBreaks {
 public:
  HeldBreaks();
  ~HeldBreaks();
  HeldBreaks(const HeldBreaks&) = delete;
  HeldBreaks& operator=(const HeldBreaks&) = delete;

 private:
  bool before_;
};
