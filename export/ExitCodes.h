#pragma once
// Every exit code vxpack ends with, in one table.  README.md and vxpack.1
// describe each of them; a test checks that both list exactly these.
#include "platform/Console.h"

enum : int {
  ExitOk = 0,  // every orderly end: the packet made, the usage text, the version, an alert shown

  ExitUsageError = 2,  // the command line asks for nothing the program knows; nothing touched

  // A failed file operation ends the run with its DOS or run-time error
  // code, which lies in this range (and so 2 is also "file not found").
  ExitRunTimeErrorLowest = 2,
  ExitRunTimeErrorHighest = 215,

  // The runs that end without a complete export but with nothing lost;
  // these stay clear of the run-time error codes.
  ExitInvalidBbsId = 240,        // the BBS ID cannot name a file; nothing touched
  ExitReplyPacketWaiting = 241,  // <BBS ID>.REP is still there; nothing touched
  ExitPackingFailed = 242,       // the archive does not hold <BBS ID>.MSG, which is kept
  ExitRepliesLeft = 243,         // what was taken was packed, but some replies were left in VXPOST
  ExitDoorBusy = 244,            // another run holds the door directory; nothing done
  ExitDoorFileRefused = 245,     // a file in the door that a run will not use as it stands; nothing done
  ExitPackingCutOff = 246,       // a run was cut off while packing <BBS ID>.MSG, and no archive is there
  ExitReportFailed = 247,        // the packet was made, but the closing lines could not be written

  ExitStopped = 255,  // a break before packing
};

// The console ends the program at a break, below this module.
static_assert(ExitStopped == BreakExitCode);
