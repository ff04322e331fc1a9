#pragma once
// Finding where the complete messages of an existing reply message file
// end, so that a message cut short by a crash or a power cut (its
// placeholder header and part of its text) is dropped before the next one
// is appended.
#include <cstdint>
#include <source_location>
#include <string_view>

#include "platform/DosFiles.h"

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

// What that walk finds: the complete messages it goes past, and End, where
// they end, as CompleteMessagesEnd answers without a note of this run.
struct PacketSurvey {
  std::uint32_t Messages = 0;
  std::uint32_t End = 0;
};
PacketSurvey SurveyPacket(RecordFile& packet, std::uint64_t bytes);

// Remembers the packet that a conversion just left complete: its path, its
// size and its last header, so that the next conversion in the same run
// need not walk it again.
void NoteCompletePacket(std::string_view path, std::uint32_t lastHeaderRecord, const Record& lastHeader,
                        std::uint64_t bytes);
void ForgetCompletePacket();

// Opens an existing packet for reading only.
void OpenToRead(RecordFile& packet, std::source_location where = std::source_location::current());

// Cuts the packet to its first `bytes`, on the disk before it returns.
// Every operation is checked.
void TruncatePacket(std::string_view path, std::uint64_t bytes);
// The same, but a packet cut back to nothing is deleted.
void CutPacketBack(std::string_view path, std::uint64_t bytes);

// A packet an earlier run left: the length of its complete messages (0
// for none), which is where the next message goes, and whether more
// follows them (an incomplete message or part of a record) that must be
// cut off before it is packed as it stands.
struct PacketFromBefore {
  std::uint64_t CompleteBytes = 0;
  bool MoreAfter = false;
};

// Looks at a packet that an earlier run left, before a run takes any
// reply, reading it only: one that holds no complete message (empty, the
// BBS ID record alone, or with a message a crash cut short) is deleted.
// Every operation is checked.
PacketFromBefore SettleLeftOverPacket(std::string_view path);
