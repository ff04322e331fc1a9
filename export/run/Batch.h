#pragma once
// The batch: the replies converted into the packet and not yet flushed,
// and what the take stage works with besides.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "export/ConvertMessage.h"
#include "export/TakenReplies.h"
#include "export/run/ExportRun.h"
#include "platform/DirSearch.h"

// A batch is closed at whichever bound it reaches first.  Its two flushes
// (the packet's, then the ledger's) are then shared by up to 256 replies,
// while a stop or a failure waits for no more than one flush of 1 MiB, a
// run cut off converts no more than that again, and the batch's list
// stays small.
constexpr std::size_t BatchReplies = 256;
constexpr std::uint64_t BatchBytes = 1 << 20;

// The replies converted into the packet, not yet flushed.
struct Batch {
  // How many replies it may take: after a source that could not be
  // deleted, one, doubled at each batch taken whole, so that a VXPOST where
  // nothing can be deleted does not convert a batch again for each reply.
  std::size_t Room = BatchReplies;
  // Whether the ledger says where the batch begins: once the ledger says
  // it, the batch's messages may be written.
  bool Begun = false;
  std::uint64_t From = 0;  // the packet's length before the batch
  HeldPacket Packet;       // open from the batch's first conversion to its flush
  std::vector<TakenReply> Replies;
  std::vector<SearchRec> Entries;  // as the search found them, to take them again
  // What a run warns of about each, once it is taken: a reply that stays
  // is warned of by the run that takes it.
  std::vector<std::vector<std::string>> Notes;
};

// What the take stage works with besides: the ledger of the replies being
// taken, the batch in hand, and the replies whose messages went back out
// with one that could not be deleted, taken again before the search goes
// on.
struct Taking {
  explicit Taking(ExportRun& run) : Run(run), Ledger(run.BbsId) {}
  ExportRun& Run;
  TakenReplies Ledger;
  Batch Open;
  std::deque<SearchRec> Again;
};

bool BatchIsFull(const Batch& batch, const PacketState& packet);

// Takes the batch's replies: their messages are put on the disk, then
// their lines in the ledger with the start of the next batch, then their
// sources are deleted.  When a source cannot be deleted, its message is
// taken back out of the packet, so that it is never posted twice, and it
// stays for the next run; the batch's later messages go out with it, and
// their replies are handed back in `again` to be taken once more, in a
// batch whose start the ledger has yet to be told.
void CloseBatch(Taking& taking, std::deque<SearchRec>& again);
