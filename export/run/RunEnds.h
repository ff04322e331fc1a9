#pragma once
// What a run says when it ends: nothing to export, the closing lines with
// what the packet holds, and the replies it left in VXPOST.
#include <string>

#include "export/DoorFiles.h"
#include "export/packet/PacketRecovery.h"
#include "export/RunOptions.h"
#include "screen/Alert.h"

// How a quiet run shows an alert: as its line alone, with no box to wait for.
AlertForm FormFor(const RunOptions& options);

// Nothing to export is an orderly end.  A quiet run says nothing about it,
// so that a run from cron that found nothing mails nobody.  An archive
// still waiting (`waitingArchive`, when not empty) is named all the same,
// quiet or not: it still needs the user, who may have forgotten to import
// it.
[[noreturn]] void EndWithNothingToExport(const RunOptions& options, const std::string& waitingArchive = {});

// A mark of the packing that could not be taken back, although the run
// knows what became of the packing: the next run will ask, so the user is
// told the answer.  `rc` is the code of the failed operation on the
// record, which could not be `removed` or changed.
std::string MarkLeft(const DoorFiles& files, int rc, bool removed = true);

// The answer when the archiver never ran: ", but the archiver never ran:
// vxpack --pack-again MYBBS packs it".
std::string ArchiverNeverRan(const DoorFiles& files);

// "N replies were left in VXPOST; the warnings say why."
std::string LeftLine(int left);

// What the packet holds, after the closing lines: e-mail is conference 0.
std::string HoldsLine(const std::string& archive, const PacketSurvey& held);

// The closing lines and what the packet holds, once the packet is made
// and retired.  A quiet run keeps standard output empty; only replies left
// behind, which need the user, are still told, on standard error.
// Standard output that cannot take the lines (closed, or a full disk)
// does not undo the packet, and it is no failure to pack: one line on
// standard error says what was done, and the exit code that the report
// failed.
void ReportPacked(const std::string& archive, const std::string& holds, int left, const RunOptions& options);
