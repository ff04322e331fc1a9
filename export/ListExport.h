#pragma once
// What a run would do, shown and touching nothing: the replies in the order
// a run takes them, a left-over message file, a waiting archive, and every
// entry a run would leave in VXPOST, with the reason.  It reads the replies
// with the conversion's own reading code, creates, changes and deletes
// nothing and runs no archiver.
#include <cstdint>
#include <string>
#include <vector>

#include "export/RunOptions.h"
#include "export/run/RunPlan.h"
#include "platform/ShortString.h"

struct DoorListing {
  std::vector<ListedReply> Replies;  // in the order a run takes them
  std::vector<std::string> Notes;    // the message file, the archive, then each entry a run leaves
  int Ends = 0;                      // the exit code a run ends with
};

// What a run for this (valid) BBS ID with these options would find in the
// door directory and do there: the plan the run makes (RunPlan), printed.
DoorListing ListDoor(const ShortString<8>& bbsId, const RunOptions& options = {});

// Lists for a BBS ID the command line checked (BbsIdOrRefuse).  Answers
// the exit code: 0, or the run-time error of a VXPOST that cannot be read.
// The caller holds the door directory's lock, as for a run.
int ListExport(const ShortString<8>& bbsId, const RunOptions& options = {});
