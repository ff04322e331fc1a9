#include "platform/Console.h"

#include <string>

#include "platform/Platform.h"
#include "platform/RunTimeError.h"

namespace {

bool BreaksHeld = false;

}  // namespace

void EndOnBreak() {
  Platform& pc = Machine();
  pc.FlushKeyboard();
  static constexpr char Mark[] = "^C\n";
  // The run ends with BreakExitCode whatever this write answers.
  (void)pc.WriteConsole(Mark, sizeof Mark - 1);
  throw ProgramHalt{BreakExitCode};
}

bool BreakCameIn() { return !BreaksHeld && Machine().TakeBreak(); }

void StopIfBreakPending() {
  if (BreakCameIn()) EndOnBreak();
}

HeldBreaks::HeldBreaks() : before_(BreaksHeld) { BreaksHeld = true; }
HeldBreaks::~HeldBreaks() { BreaksHeld = before_; }

void ConsoleWrite(std::string_view text, std::source_location where) {
  // A break recorded since the last write ends the program here, before
  // the text goes out.
  StopIfBreakPending();
  CheckIo(Machine().WriteConsole(text.data(), text.size()), where);
}

void ConsoleWriteLine(std::string_view text, std::source_location where) {
  // One write for the text and its line end, so that a line is never left
  // half shown by a failure between the two.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  ConsoleWrite(line, where);
}
