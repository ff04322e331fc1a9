#include "util/Shell.h"

#include "platform/DirSearch.h"
#include "platform/Platform.h"

ShellProcedure ShellHook = RunCommand;

void RunCommand(const ShortString<255>& commandLine) {
  // The platform stops watching for Ctrl-C while the child runs, so the
  // child gets the keyboard break as it would with the start-up handlers
  // given back, and takes them over again when it returns.
  // The interpreter's path is kept whole (up to the 255 characters an
  // environment value has): on Linux it is an absolute path beside the
  // program, often longer than a DOS path, and a cut one would not start.
  ShortString<255> comspec(Machine().Environment("COMSPEC").value_or(""));
  ShortString<255> tail("/C ");
  tail += commandLine.View();
  ShortString<126> passed(tail);
  // Nothing is tested: an unset COMSPEC or an interpreter that cannot start
  // leaves only its DOS code in LastDosError.
  LastDosError = static_cast<std::uint16_t>(Machine().RunProgram(comspec.Str(), passed.Str()));
}

void InitShell() { ShellHook = RunCommand; }
