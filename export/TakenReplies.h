#pragma once
// The record of the replies a run is taking, <BBS ID>.TKN in the door
// directory.  It closes the window between the moment a reply's message is
// on the disk in <BBS ID>.MSG and the moment its source is gone from
// VXPOST: a run killed or cut off by a power failure in that window leaves
// the record naming the reply, and the next run deletes the source instead
// of converting it a second time.  The packet and the archive do not
// change by a byte.
//
// The record is a text file, one item a line, each line ended by LF:
//
//   VXPACK TAKEN 2
//   FROM <packet bytes>
//   <packet bytes> <source size> <source time> <source name>
//   ...
//
// The first line names the format.  Replies are taken in batches.  Before
// the first message of a batch is written, a FROM line is put down, and on
// the disk: <packet bytes> is the length of <BBS ID>.MSG before the batch
// (0 when there is no packet yet).  It goes down with the lines of the
// batch before, or on its own for the first batch and after a message was
// taken back out.  Whatever stands in the packet after that length and is
// not named by a later line was never taken, and its sources are all still
// in VXPOST: the next run cuts it off.  Once the batch's messages are on
// the disk, one line for each of them is put down, and on the disk, before
// any of their sources is deleted:
// <packet bytes> is the length of the packet before the reply's message,
// so its message begins there (at record 1 in a new packet); <source size>
// (decimal) and <source time> (the packed DOS date and time, 8 hexadecimal
// digits) are the source's as the run's search found it, so that a new
// reply that the door later writes under the same name is never mistaken
// for it; <source name> is its name in VXPOST, with every byte from 0 to
// 32, "%" and 127 written as "%" and two hexadecimal digits.  Lines come
// in the order the replies were taken, any number of them.  A message
// stands as taken only while no later line starts before its end: when a
// source could not be deleted its message was taken back out of the
// packet (with the batch's later ones, which are taken again), and the
// next FROM line starts where it started.  A line cut short by a power
// failure is the last one and is ignored, and so is everything after it.
//
// A record of format 1, left by an earlier version, has no FROM lines;
// each of its lines was put down before its reply was converted.  It is
// settled by the same rules.
//
// The record is made for a run's first batch and removed when the run's
// last reply has been dealt with, once the deletions are on the disk.  A
// door without one works as if it had never been.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/ShortString.h"

struct TakenReply {
  std::uint64_t PacketBytes = 0;  // length of the packet before its message
  std::uint64_t Size = 0;         // of the source, as found
  std::uint32_t DosTime = 0;      // of the source, as found
  std::string Name;               // in VXPOST
};

// One line of the record, with its line end; and the line read back
// (without its line end), false when it is not a whole, well-formed line.
std::string TakenLine(const TakenReply& t);
bool ParseTakenLine(const std::string& line, TakenReply* t);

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
