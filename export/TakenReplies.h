#pragma once
// The record of the replies a run is taking, <BBS ID>.TKN in the door
// directory.  It closes the window between the moment a reply's message is
// on the disk in <BBS ID>.MSG and the moment its source is gone from
// VXPOST: a run killed or cut off by a power failure in that window leaves
// the record naming the reply, and the next run deletes the source instead
// of converting it a second time.  The packet and the archive do not
// change by a byte.
//
// The record's format, the order of its writes and flushes, and what the
// next run does after a crash at each point are in
// doc/taken_replies_format.md.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/ShortString.h"

struct TakenReply {
  std::uint64_t PacketBytes = 0;  // length of the packet before its message
  // What the source was when it was read: its size, and its inode and
  // modification time in a line of the present format, its DOS time in a
  // line of an earlier one.
  bool Identified = false;
  FileIdentity Source;
  std::uint32_t DosTime = 0;
  std::string Name;               // in VXPOST
};

// One line of the record, with its line end; and the line read back
// (without its line end) as a line of the present format or of an earlier
// one, false when it is not a whole, well-formed line.
std::string TakenLine(const TakenReply& t);
bool ParseTakenLine(const std::string& line, TakenReply* t, bool identified = true);

// Whether the source of a reply is in VXPOST as it was when it was taken.
bool SourceUnchanged(const TakenReply& t);

// The record of the run in hand.  Every operation is checked.
class TakenReplies {
 public:
  explicit TakenReplies(const ShortString<8>& bbsId);
  ~TakenReplies();
  TakenReplies(const TakenReplies&) = delete;
  TakenReplies& operator=(const TakenReplies&) = delete;

  // Puts on the disk that the packet may grow past `packetBytes` by a batch
  // of messages not yet taken; the first call makes the record, and its
  // name is put on the disk too.
  void Begin(std::uint64_t packetBytes);
  // Puts the lines of the batch's replies on the disk, in one write, once
  // their messages are there, with the FROM line of the next batch at
  // `packetBytes`, the packet's length after them.
  void Confirm(const std::vector<TakenReply>& batch, std::uint64_t packetBytes);
  // After the run's last reply: the deletions in VXPOST are put on the
  // disk, then the record is removed and that is put on the disk.
  void Finish();
  // Gives the record's handle up and leaves the record where it is, for
  // SettleTakenReplies to read.
  void Abandon();

 private:
  std::string Path;
  FileHandle Handle = -1;
  bool IsOpen = false;
  std::uint64_t Length = 0;

  void Append(const std::string& lines);
};

// Settles what a run cut off while taking replies left behind, before
// anything else is done with the packet: what the packet holds after the
// last FROM line and is not named by a line after it is cut off; for each
// reply of the record whose message stands whole in the packet, with the
// source's text, and whose source is still in VXPOST as it was, the source
// is deleted; should that fail, or should the message not carry the source's
// text (its header reached the disk before its text did), the message is
// taken back out of the packet (with every later one, whose sources are all
// still there), so that the reply is converted once more and only once.  Then
// the record is removed.  A failure that leaves a reply both in the packet
// and in VXPOST ends the run with its code and keeps the record for the next
// run.  Nothing happens without a record.
void SettleTakenReplies(const ShortString<8>& bbsId);
