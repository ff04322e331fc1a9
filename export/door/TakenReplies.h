#pragma once
// The ledger of the replies a run is taking, <BBS ID>.TKN in the door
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
#include <optional>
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
  // A line without a name bounds a batch: a FROM line, or a PACKING line,
  // which also marks a packing of the packet of PacketBytes bytes.
  bool Packing = false;
};

// One line of the record, with its line end (or appended to `lines`); and
// the line read back (without its line end) as a line of the present
// format or of an earlier one, false when it is not a whole, well-formed
// line.
std::string TakenLine(const TakenReply& t);
void AppendTakenLine(std::string& lines, const TakenReply& t);
bool ParseTakenLine(const std::string& line, TakenReply* t, bool identified = true);

// Where the source of a reply stands in VXPOST now: as it was when it was
// taken, changed (other bytes or another file under its name), or gone.
enum class SourceNow : std::uint8_t { AsTaken, Changed, Gone };
SourceNow SourceNowOf(const TakenReply& t);
// The same, given the source's path, SourcePath(t.Name), made already.
SourceNow SourceNowOf(const TakenReply& t, const std::string& path);

// Whether the source of a reply is in VXPOST as it was when it was taken.
inline bool SourceUnchanged(const TakenReply& t) { return SourceNowOf(t) == SourceNow::AsTaken; }

// The record of the run in hand.  Every operation is checked.
class TakenReplies {
 public:
  explicit TakenReplies(const ShortString<8>& bbsId);
  ~TakenReplies();
  TakenReplies(const TakenReplies&) = delete;
  TakenReplies& operator=(const TakenReplies&) = delete;

  // Puts on the disk that the packet may grow past `packetBytes` by a batch
  // of messages not yet taken; the first call makes the record, and its
  // name is put on the disk too.  When the packet is new (`packetBytes` 0)
  // that call makes it as well, empty, at `packet`, and answers whether it
  // did: its name is then on the disk.
  bool Begin(std::uint64_t packetBytes, const std::string& packet);
  // Puts the lines of the batch's replies on the disk, in one write, once
  // their messages are there, with the FROM line of the next batch at
  // `packetBytes`, the packet's length after them; or, after the run's
  // last batch (`last`), the PACKING line of the packet of that length,
  // which then marks the packing to come (MarkPacking).
  void Confirm(const std::vector<TakenReply>& batch, std::uint64_t packetBytes, bool last);
  // The last batch was cut back after its PACKING line was written: that
  // line no longer holds (the packet is shorter now, which a mark beside
  // it does not count).
  void Unmark() { Marked.reset(); }
  // The run ends before its last batch's sources are all deleted: a FROM
  // line after the PACKING line says on the disk that no packing follows,
  // and the record stays for the settle.
  void DropMark();
  // After the run's last reply: the deletions in VXPOST are put on the
  // disk; then the record is removed (not flushed: a record a power cut
  // brings back names replies all taken, and the next run removes it),
  // unless it is to `keep`, open, for the mark of the packing.
  void Finish(bool keep = false);
  // Gives the record's handle up and leaves the record where it is, for
  // the settle to read.
  void Abandon();

  // Puts on the disk, before the archiver starts, that <BBS ID>.MSG of
  // `bytes` bytes is being packed: a run that finds the mark, that packet
  // as it was, no archive and no source of the record's taken lines in
  // VXPOST as taken cannot know whether the archive was made and
  // imported.  Nothing is written when the record's PACKING line already
  // says so; without a record one is made holding the mark alone.
  void MarkPacking(std::uint64_t bytes);
  // Removes the mark, as far as it was made, once the packing's outcome is
  // known, and puts that on the disk.  Answers 0, or the code of the
  // failed deletion: the mark is still there.  Whether that matters is the
  // caller's to say: the mark only counts beside the packet it names, and
  // a run that fails before its archive is checked knows what became of
  // the packing, so it must not leave the next run to ask.  Once the
  // packet's deletion is on the disk the removal need not be (`flush`
  // false): a mark a power cut brings back, beside no packet, the next run
  // removes.
  int EndPacking(bool flush = true);

 private:
  std::string Path;
  FileHandle Handle = -1;
  bool IsOpen = false;
  std::uint64_t Length = 0;
  // The packet's length in the record's last line, when it is a PACKING
  // line that holds.
  std::optional<std::uint64_t> Marked;

  void Append(const std::string& lines);
  // Makes the record with these lines after its format line, and the
  // packet when `newPacket` names it; answers whether it made the packet.
  bool Create(const std::string& lines, const std::optional<std::string>& newPacket);
};

// The record a run that was cut off left, as it stands: whether it is there
// and of a format this program writes, and its lines up to the first that
// is not whole.  A FROM or PACKING line is a TakenReply without a name.  A
// record of which a power cut left only part of its first write (beside a
// new packet, not flushed on its own) reads as FROM 0.
struct TakenRecord {
  bool There = false;
  bool Known = false;       // of a format this program writes, now or before
  bool Batched = false;     // with FROM lines
  bool Identified = false;  // of the present format
  std::vector<TakenReply> Lines;
  // The length of <BBS ID>.MSG that was being packed, for the mark.
  std::optional<std::uint64_t> Packing;
};
TakenRecord ReadTakenRecord(const ShortString<8>& bbsId);
// Whether the record is the mark of a packing that was cut off before it
// made the archive or after: the packet it names is there as it was,
// neither the archive nor the archiver's temporary file (which it writes
// the archive into before it gives it its name) is, and no source its taken
// lines name is in VXPOST as it was taken.
bool PackingWasCutOff(const ShortString<8>& bbsId);
// Removes the record when it is the mark of a packing, and only then.
void DropPackingMark(const ShortString<8>& bbsId);
inline bool IsFrom(const TakenReply& t) { return t.Name.empty(); }
