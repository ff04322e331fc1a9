#pragma once
// The export run over all source messages.
#include "export/ExitCodes.h"
#include "export/RunOptions.h"
#include "platform/ShortString.h"

// For a BBS ID the command line checked (BbsIdOrRefuse): converts every
// VXPOST\*.MSG into <BBS ID>.MSG, packs it into <BBS ID>.REP
// and deletes it once the archive is known to hold it.  Ends the program
// (ProgramHalt) by a halting alert and by the exit codes of ExitCodes.h.
void ExportMessages(const ShortString<8>& bbsId, const RunOptions& options = {});
