#pragma once
// The batch: the replies converted into the packet and not yet taken, and
// what the take stage works with besides.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <source_location>
#include <string>
#include <vector>

#include "export/packet/ConvertMessage.h"
#include "export/door/TakenReplies.h"
#include "export/run/ExportRun.h"
#include "platform/DirSearch.h"

// A batch is closed at whichever bound it reaches first.  Its two flushes
// (the packet's, then the ledger's) are then shared by up to 256 replies,
// while a stop or a failure waits for no more than one flush of 1 MiB, a
// run cut off converts no more than that again, and the batch's list
// stays small.
constexpr std::size_t BatchReplies = 256;
constexpr std::uint64_t BatchBytes = 1 << 20;

// The replies converted into the packet since the batch began, in the
// order taken.  Its invariants, checked at each step (a breach ends the
// run with an internal error rather than post a reply twice):
//  - a reply is added only once the ledger says where the batch begins
//    (Begin), and then the packet may grow past that point;
//  - each reply's message begins where the one before it ends, the first
//    where the batch begins, and the batch ends where the packet ends;
//  - it holds no more replies than it has room for, and its room is 1 to
//    BatchReplies.
class Batch {
 public:
  bool Begun() const { return IsBegun; }
  bool Empty() const { return Replies.empty(); }
  // Whether it has reached a bound and is to be closed.
  bool Full() const { return Replies.size() >= Room || End - From >= BatchBytes; }
  // The packet held open for the batch's conversions.
  HeldPacket& Packet() { return Held; }

  // Puts on the disk, in the ledger, that the packet may grow past
  // `packetBytes` by this batch (the ledger making a new packet, whose
  // name `packet` then records as on the disk); the batch then takes
  // replies.
  void Begin(TakenReplies& ledger, PacketState& packet);
  // A reply converted into the packet: its ledger line (whose PacketBytes
  // is where its message begins), the entry the search found, what a run
  // warns of once it is taken, and the packet's length after it.
  void Add(TakenReply reply, const SearchRec& entry, std::vector<std::string> notes, std::uint64_t packetBytes);

  // Takes the batch's replies: their messages are put on the disk, then
  // their lines in the ledger with the start of the next batch (or, for
  // the run's `last`, the mark of the packing), then their sources are
  // deleted.  When a source cannot be deleted, its message is
  // taken back out of the packet, so that it is never posted twice, and it
  // stays for the next run; the batch's later messages go out with it, and
  // their entries are answered, in their order, to be taken again in a
  // batch whose start the ledger has yet to be told.  The batch is then
  // empty, ready for the next.
  std::vector<SearchRec> Close(ExportRun& run, TakenReplies& ledger, bool last = false);

 private:
  // How many replies it may take: after a source that could not be
  // deleted, one, doubled at each batch taken whole, so that a VXPOST where
  // nothing can be deleted does not convert a batch again for each reply.
  std::size_t Room = BatchReplies;
  bool IsBegun = false;
  std::uint64_t From = 0;  // the packet's length before the batch
  std::uint64_t End = 0;   // and after its last reply
  HeldPacket Held;         // open from the batch's first conversion to its flush
  std::vector<TakenReply> Replies;
  std::vector<SearchRec> Entries;  // as the search found them, to take them again
  // What a run warns of about each, once it is taken: a reply that stays
  // is warned of by the run that takes it.
  std::vector<std::vector<std::string>> Notes;

  // Checked at each reply: the test inline, the error out of line.
  void Require(bool holds, const char* what, std::source_location where = std::source_location::current()) const {
    if (!holds) Breached(what, where);
  }
  [[noreturn]] static void Breached(const char* what, std::source_location where);
  // Starts the next batch at `packetBytes`, its start told to the ledger
  // or not, with this room.
  void Restart(std::uint64_t packetBytes, bool begun, std::size_t room);
  // Puts the batch's messages on the disk.  When the disk is full as the
  // messages not yet written are to go down, the packet is cut back to
  // where they begin and the batch ends before them: their entries are
  // answered, to be taken again once the replies before them are taken,
  // which makes room.  When there are none before them, the failure stands.
  std::vector<SearchRec> FlushMessages(ExportRun& run);
  // The message of reply i, whose source stays (`now`, and its deletion's
  // code), goes back out of the packet with the batch's later ones, whose
  // entries are answered to be taken again.
  std::vector<SearchRec> SendBackOut(ExportRun& run, TakenReplies& ledger, std::size_t i, SourceNow now,
                                     int deletion);
};

// What the take stage works with besides: the ledger of the replies being
// taken, the batch in hand, and the replies whose messages went back out
// with one that could not be deleted, taken again before the search goes
// on.
struct Taking {
  explicit Taking(ExportRun& run) : Run(run), Ledger(run.Ledger) {}
  ExportRun& Run;
  TakenReplies& Ledger;
  Batch Open;
  std::deque<SearchRec> Again;
};
