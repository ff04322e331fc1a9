#include "export/PacketRecovery.h"

#include <algorithm>
#include <string>

#include "export/ReplyPacketFormat.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"

namespace {

constexpr std::uint8_t OpenModeReadShared = 64;       // read only, deny none
constexpr std::uint8_t OpenModeReadWriteShared = 66;  // read and write, deny none

// The packet the last conversion of this run left complete.
struct CompletePacket {
  bool Known = false;
  std::string Path;
  std::uint64_t Bytes = 0;
  std::uint32_t LastHeaderRecord = 0;
  Record LastHeader{};
};
CompletePacket LastComplete;

// The placeholder header of a message not yet complete: 0x00 bytes in a
// packet that existed, a copy of record 0 in one just made (record 1).
bool IsPlaceholder(const Record& r, std::uint32_t at, const Record& first) {
  return (at == 1 && r == first) || std::all_of(r.begin(), r.end(), [](std::uint8_t b) { return b == 0; });
}

// True when the open packet is the one the last conversion left complete:
// same path, same size and the same last header, which ends at the end.
bool KnownComplete(RecordFile& packet, std::uint64_t bytes) {
  if (!LastComplete.Known || LastComplete.Path != packet.Path.View() || LastComplete.Bytes != bytes) return false;
  Record r;
  return ReadRecordAt(packet, LastComplete.LastHeaderRecord, r) && r == LastComplete.LastHeader;
}

}  // namespace

std::uint32_t BlockCountOfHeader(const Record& r) {
  if (HeaderStatusBytes.find(static_cast<char>(r[HeaderStatus.Offset])) == std::string_view::npos) return 0;
  std::uint8_t flag = r[HeaderActiveFlag.Offset];
  if (flag != ActiveFlagWritten && flag != ActiveFlagAlternative) return 0;
  std::size_t i = HeaderBlockCount.Offset;
  const std::size_t end = HeaderBlockCount.Offset + HeaderBlockCount.Width;
  std::uint32_t count = 0;
  for (; i < end && r[i] >= '0' && r[i] <= '9'; ++i) count = count * 10 + (r[i] - '0');
  if (i == HeaderBlockCount.Offset) return 0;
  for (; i < end; ++i)
    if (r[i] != ' ') return 0;
  return count;
}

PacketSurvey SurveyPacket(RecordFile& packet, std::uint64_t bytes) {
  const std::uint32_t records = WholeRecords(bytes);
  PacketSurvey survey{0, records};
  if (records < 2) return survey;
  Record first, header;
  ReadRecordAt(packet, 0, first);
  std::uint32_t at = 1;
  while (at < records) {
    ReadRecordAt(packet, at, header);
    std::uint32_t count = BlockCountOfHeader(header);
    if (count == 0) {
      if (IsPlaceholder(header, at, first)) survey.End = at;
      return survey;
    }
    if (count > records - at) {
      survey.End = at;
      return survey;
    }
    at += count;
    ++survey.Messages;
  }
  return survey;
}

std::uint32_t CompleteMessagesEnd(RecordFile& packet, std::uint64_t bytes) {
  const std::uint32_t records = WholeRecords(bytes);
  if (records < 2 || KnownComplete(packet, bytes)) return records;
  return SurveyPacket(packet, bytes).End;
}

void NoteCompletePacket(std::string_view path, std::uint32_t lastHeaderRecord, const Record& lastHeader,
                        std::uint64_t bytes) {
  LastComplete.Known = true;
  LastComplete.Path = path;
  LastComplete.Bytes = bytes;
  LastComplete.LastHeaderRecord = lastHeaderRecord;
  LastComplete.LastHeader = lastHeader;
}

void ForgetCompletePacket() { LastComplete.Known = false; }

void OpenToRead(RecordFile& packet, std::source_location where) {
  const std::uint8_t mode = OpenMode;
  OpenMode = OpenModeReadShared;
  try {
    ResetFile(packet, where);
  } catch (...) {
    OpenMode = mode;
    throw;
  }
  OpenMode = mode;
}

void TruncatePacket(std::string_view path, std::uint64_t bytes) {
  ForgetCompletePacket();
  RecordFile packet;
  AssignFile(packet, path);
  const std::uint8_t mode = OpenMode;
  OpenMode = OpenModeReadWriteShared;
  try {
    ResetFile(packet);
  } catch (...) {
    OpenMode = mode;
    throw;
  }
  OpenMode = mode;
  TruncateFile(packet, bytes);
  SyncFile(packet);
  CloseFile(packet);
}

void CutPacketBack(std::string_view path, std::uint64_t bytes) {
  ForgetCompletePacket();
  if (bytes != 0) return TruncatePacket(path, bytes);
  const std::string name(path);
  CheckIo(Machine().Delete(name));
  CheckIo(Machine().SyncDirectoryOf(name));
}

PacketFromBefore SettleLeftOverPacket(std::string_view path) {
  RecordFile packet;
  AssignFile(packet, path);
  OpenToRead(packet);
  const std::uint64_t bytes = FileSizeInBytes(packet);
  const std::uint32_t end = CompleteMessagesEnd(packet, bytes);
  CloseFile(packet);
  if (end <= 1) {
    // No reply in it: nothing to pack, and nothing lost by deleting it.
    CheckIo(Machine().Delete(std::string(path)));
    return {};
  }
  const std::uint64_t whole = static_cast<std::uint64_t>(end) * RecordSize;
  return PacketFromBefore{whole, whole < bytes};
}
