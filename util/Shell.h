#pragma once
// Running a command line through the command interpreter named by COMSPEC.
#include "platform/ShortString.h"

using ShellProcedure = void (*)(const ShortString<255>& commandLine);
// Callers run commands through this variable; start-up sets it to RunCommand.
extern ShellProcedure ShellHook;

void RunCommand(const ShortString<255>& commandLine);
// Start-up step: ShellHook := RunCommand.
void InitShell();
