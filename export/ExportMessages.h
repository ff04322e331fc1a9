#pragma once
// The export run over all source messages.
#include "export/RunOptions.h"
#include "platform/ShortString.h"

// Exit codes of the runs that end without a complete export but with
// nothing lost.  0 is every orderly end, 255 a stop before packing, and 2
// to 215 the run-time error codes; these stay clear of all of them.
enum : int {
  ExitInvalidBbsId = 240,         // the BBS ID cannot name a file; nothing touched
  ExitReplyPacketWaiting = 241,   // <BBS ID>.REP is still there; nothing touched
  ExitPackingFailed = 242,        // the archive does not hold <BBS ID>.MSG, which is kept
  ExitRepliesLeft = 243,          // what was taken was packed, but some replies were left in VXPOST
  ExitDoorBusy = 244,             // another run holds the door directory; nothing done
  ExitDoorFileRefused = 245,      // a file in the door that a run will not use as it stands; nothing done
  ExitPackingCutOff = 246,        // a run was cut off while packing <BBS ID>.MSG, and no archive is there
  ExitReportFailed = 247,         // the packet was made, but the closing lines could not be written
};

// Converts every VXPOST\*.MSG into <BBS ID>.MSG, packs it into <BBS ID>.REP
// and deletes it once the archive is known to hold it.  Ends the program
// (ProgramHalt) by a halting alert and by the exit codes above.
void ExportMessages(const ShortString<255>& bbsIdArgument, const RunOptions& options = {});
