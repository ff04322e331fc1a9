#pragma once
// One run at a time in a door directory.
#include <cstdint>

// How long a run waits for another run in the same door directory to end.
constexpr std::uint32_t DoorLockWaitMs = 5000;

// Locks the door directory (the current one) for the rest of the run, so
// that two runs never take the same replies or write into one packet at
// once.  Taken before anything in the directory is looked at.  Ends the
// program when another run still holds it after DoorLockWaitMs (one line
// on standard error and ExitDoorBusy, nothing done), when a stop comes
// during the wait ("^C" and 255), and through the run-time error path when
// the directory cannot be locked at all.
void LockDoorDirectory();
