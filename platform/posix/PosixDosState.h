#pragma once
// What the DOS half of the Linux platform keeps between calls.
#include <string>
#include <vector>

#include "platform/posix/PosixPaths.h"

struct PosixDosState {
  std::vector<std::string> Args;  // argv[1..], as the host gave them
  int LastExitCode = 0;           // of the last program run; 128 + n for signal n
  PathMemory Paths;               // the entries the run's paths were found as
  int DirectoryLock = -1;         // the locked current directory, open while held
};

// True while a stop request is recorded and not yet taken by TakeBreak().
bool BreakRecorded();
