#include "platform/Console.h"

#include <string>

#include "platform/Platform.h"
#include "platform/RunTimeError.h"

// A break recorded since the last write ends the program here, before the
// text goes out: the keys typed ahead are dropped, "^C" is shown on a line
// of its own, and the run ends with exit code 255.
void EndOnPendingBreak() {
  Platform& pc = Machine();
  if (!pc.TakeBreak()) return;
  pc.FlushKeyboard();
  static constexpr char Mark[] = "^C\n";
  // The run ends with 255 whatever this write answers.
  (void)pc.WriteConsole(Mark, sizeof Mark - 1);
  throw ProgramHalt{255};
}

void ConsoleWrite(std::string_view text, std::source_location where) {
  EndOnPendingBreak();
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
