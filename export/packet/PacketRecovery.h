#pragma once
// Finding where the complete messages of an existing reply message file
// end, so that a message cut short by a crash or a power cut (its
// placeholder header and part of its text) is dropped before the next one
// is appended.
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DosFiles.h"
#include "platform/ShortString.h"

// The block count of a message header record: byte 0 a status byte, bytes
// 116-121 a decimal count of at least 1 followed by blanks, byte 122 an
// active flag.  0 when the record is no message header.
std::uint32_t BlockCountOfHeader(const Record& r);

// The record number at which the next message goes into the open packet of
// `records` whole records.  Walks the messages from record 1 by their block
// counts, one header read per message; when every record it reaches is a
// header until it meets a placeholder header (all 0x00, or as record 1 a
// copy of record 0) or a message that runs past the last whole record, the
// answer is the record where that incomplete message begins.  Otherwise
// (the walk ends on the last whole record, or meets a record that is no
// header) the answer is `records`.
std::uint32_t CompleteMessagesEnd(RecordFile& packet, std::uint64_t bytes);

// What that walk finds: the complete messages it goes past, how many of
// them are e-mail (conference 0 in the decimal text of their headers), and
// End, where they end, as CompleteMessagesEnd answers without a note of
// this run.
struct PacketSurvey {
  std::uint32_t Messages = 0;
  std::uint32_t EMail = 0;
  std::uint32_t End = 0;
};
PacketSurvey SurveyPacket(RecordFile& packet, std::uint64_t bytes);

// The same walk over a packet of `bytes` bytes handed over in order, a
// piece at a time from its first byte, for a reader that goes through the
// whole packet anyway: it need not be read a second time for the walk.
class PacketWalk {
 public:
  explicit PacketWalk(std::uint64_t bytes);
  void Take(const std::uint8_t* data, std::size_t n);
  // What SurveyPacket answers, once every byte has been handed over.
  const PacketSurvey& Survey() const { return Found; }

 private:
  std::uint32_t Records;
  std::uint64_t Offset = 0;
  std::uint32_t Next = 1;  // the record the next header is to be in; 0 once the walk has ended
  Record First{}, Header{};
  PacketSurvey Found;
};

// The block count of a header record as this program writes it: ' ' or
// '*' in byte 0, the conference number and the block count in decimal,
// each filled with blanks, and 'a' in byte 122.  0 for any other record.
std::uint32_t BlockCountOfOwnHeader(const Record& r);

// A packet an earlier run left, walked as this program writes it, from its
// BBS ID record on, one header read per message.
struct LeftOverSurvey {
  struct Message {
    std::uint32_t At = 0;     // its header record
    std::uint32_t Count = 0;  // its records, header included
  };
  std::uint64_t Bytes = 0;
  std::vector<Message> Messages;  // the whole messages, in order
  std::uint32_t End = 0;          // the record where they end
  // What follows them: nothing; a message cut short (a placeholder header,
  // a header that claims more records than follow, a record not whole),
  // which only a crash leaves; or bytes this program does not write.
  enum class Rest : std::uint8_t { Nothing, CutShort, Damaged };
  Rest After = Rest::Nothing;
  std::string Why;                // in words, for what follows
  // After a message cut short, what looks like whole messages of its own
  // (a power cut can leave a later message whole and an earlier one not).
  std::vector<Message> Later;

  // Nothing in it a reply could be lost with: empty, the BBS ID record or a
  // part of it alone.
  bool HoldsNoMessage() const { return Messages.empty() && After == Rest::Nothing; }
};
// `unflushed`: the packet was made by a batch not yet on the disk, so even
// its first record may be a crash's 0x00 bytes.
LeftOverSurvey SurveyLeftOver(RecordFile& packet, std::uint64_t bytes, const ShortString<8>& bbsId,
                              bool unflushed = false);

// Remembers the packet that a conversion just left complete: its path, its
// size and its last header, so that the next conversion in the same run
// need not walk it again.
void NoteCompletePacket(std::string_view path, std::uint32_t lastHeaderRecord, const Record& lastHeader,
                        std::uint64_t bytes);
// Forgets it (and the headers file's note, HeaderSections.h), as a new
// process starts without either.
void ForgetCompletePacket();

// Opens an existing packet for reading only.
void OpenToRead(RecordFile& packet, std::source_location where = std::source_location::current());

// Cuts the packet to its first `bytes`, on the disk before it returns, and
// the headers file beside it with it.  Every operation is checked.
void TruncatePacket(std::string_view path, std::uint64_t bytes);
// The same, but a packet cut back to nothing is deleted.
void CutPacketBack(std::string_view path, std::uint64_t bytes);

// A packet an earlier run left, as the settle leaves it: the length of its
// complete messages (0 for none), which is where the next message goes;
// nothing follows them.
struct PacketFromBefore {
  std::uint64_t CompleteBytes = 0;
};
