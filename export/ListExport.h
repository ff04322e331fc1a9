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
#include "platform/ShortString.h"

// One reply as a run would take it, its texts made printable.
struct ListedReply {
  std::string Name;
  std::uint64_t Bytes = 0;
  std::string To;          // as the packet gets it, in upper case
  std::string Subject;
  std::uint16_t Conference = 0;
  std::uint32_t Lines = 0;
  std::vector<std::string> Notes;  // what a run warns about it
};

struct DoorListing {
  std::vector<ListedReply> Replies;  // in the order a run takes them
  std::vector<std::string> Notes;    // the message file, the archive, then each entry a run leaves
};

// What a run for this (valid) BBS ID would find in the door directory.
DoorListing ListDoor(const ShortString<8>& bbsId);

// Lists for a BBS ID the command line checked (BbsIdOrRefuse).  Answers
// the exit code: 0, or the run-time error of a VXPOST that cannot be read.
// The caller holds the door directory's lock, as for a run.
int ListExport(const ShortString<8>& bbsId, const RunOptions& options = {});
