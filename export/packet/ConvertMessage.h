#pragma once
// Conversion of one source message file into one message of the reply
// message file <BBS ID>.MSG.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DosFiles.h"
#include "platform/Platform.h"
#include "platform/ShortString.h"

struct Conversion;

// Whether the call puts the message on the disk before it returns, or the
// caller does, with FlushPacket, for a batch of messages at once.
enum class PacketFlush { InCall, ByCaller };

// Which replies are marked private: those to conference 0 (e-mail), the
// others public; or every reply, for a BBS set up to expect that.
enum class PrivateMarking { EMailOnly, Every };

// The packet a caller keeps open from one conversion to the next, for a
// batch of them: the first opens it (and checks it as every conversion
// without one does), the others write through it, and the caller closes it
// with FlushPacket.  A message that its conversion holds whole in memory
// is not written at once but added to Unwritten, which goes to the packet
// in one write when it is full, before any later write or cut of the
// packet, and in FlushPacket, before the flush.  A conversion that fails
// having written nothing leaves the packet held as it was; one that wrote
// closes it, so that the next opens and checks the packet again.
struct HeldPacket {
  RecordFile File;          // open while held
  std::uint64_t Bytes = 0;  // the packet's length while held: every message whole
  // The records at the packet's end, before Bytes, not yet written: only
  // complete messages.  Cleared only once written.
  std::vector<std::uint8_t> Unwritten;
  static constexpr std::size_t UnwrittenRoom = 256 * RecordSize;  // written once it holds this much
};

// How a conversion is done, and where it hands back what it found besides
// the packet's length.
struct ConvertOptions {
  PacketFlush Flush = PacketFlush::InCall;
  PrivateMarking Marking = PrivateMarking::EMailOnly;
  FileIdentity* SourceIdentity = nullptr;
  std::vector<std::string>* Notes = nullptr;
  HeldPacket* Held = nullptr;
};

// Returns the packet's length in bytes with the new message at its end,
// and in options.Notes, when given, what the reading put in place of what the
// source says and what no BBS can place, in words, for warnings that name
// the source.  The whole message is written and every write checked within
// the call.  A failure comes as the RunTimeError of the failed operation,
// which names the file it was on (the source or the packet), with the
// packet put back as it was before; the source's own failures (a conference
// number that is no number or out of range) name the source.  What the
// source file was when it was opened goes to *options.SourceIdentity when
// given.
std::uint64_t ConvertMessage(const ShortString<79>& sourcePath, std::uint16_t conferenceNumber,
                             const ShortString<25>& toName, const ShortString<25>& fromName,
                             const ShortString<25>& subject, const ShortString<8>& bbsId,
                             const ConvertOptions& options = {});

// Puts what the conversions wrote to <BBS ID>.MSG on the disk, and its
// name too when `made` (it did not exist before them), through the packet
// held open when there is one, which is then closed.  A failure comes as
// its RunTimeError, naming the packet.
void FlushPacket(const ShortString<8>& bbsId, bool made, HeldPacket* held = nullptr);

// Writes the held packet's unwritten records through `packet`, the held
// packet's file; they are cleared once written.  A failure comes as the
// RunTimeError of the write, and they stay.
void WriteUnwritten(HeldPacket& held, RecordFile& packet);

// The header record of the message that a conversion in the state m
// writes: its fields as read from the source, the block count as counted,
// the date and time as stamped.
Record MessageHeader(const Conversion& m);
