#pragma once
// Finding where the complete messages of an existing reply message file
// end, so that a message cut short by a crash or a power cut (its
// placeholder header and part of its text) is dropped before the next one
// is appended.
#include <cstdint>
#include <string_view>

#include "platform/DosFiles.h"

// The block count of a message header record: byte 0 a status byte, bytes
// 116-121 a decimal count of at least 1 followed by blanks, byte 122 an
// active flag.  0 when the record is no message header.
std::uint32_t BlockCountOfHeader(const Record& r);

// The record number at which the next message goes into the open packet of
// `records` whole records.  Walks the messages from record 1 by their block
// counts, one header read per message; when every record it reaches is a
// header until it meets a placeholder header (all 0x00, or as
// record 1 a copy of record 0) or a message that runs past the last whole record, the answer
// is the record where that incomplete message begins.  Otherwise (the walk
// ends on the last whole record, or meets a record that is no header) the
// answer is `records`.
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

// Cuts a packet left with an incomplete message or part of a record at its
// end back to its complete messages, so that it can be packed as it
// stands when no conversion of this run has opened it.  The file must
// exist; every operation is checked.
void TrimIncompletePacket(std::string_view path);
