#include "export/packet/PacketRecovery.h"

#include <algorithm>
#include <string>

#include "common/ScopedValue.h"
#include "export/DoorFiles.h"
#include "export/packet/HeaderSections.h"
#include "export/packet/ReplyPacketFormat.h"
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

// The conference number as the header's decimal text gives it, read the
// way the BBSes that route e-mail by it read it: blanks, then digits.
std::uint32_t ConferenceTextOf(const Record& r) {
  std::size_t i = HeaderConferenceText.Offset;
  const std::size_t end = HeaderConferenceText.Offset + HeaderConferenceText.Width;
  while (i < end && r[i] == ' ') ++i;
  std::uint32_t n = 0;
  for (; i < end && r[i] >= '0' && r[i] <= '9'; ++i) n = n * 10 + (r[i] - '0');
  return n;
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

std::uint32_t BlockCountOfOwnHeader(const Record& r) {
  const std::uint8_t status = r[HeaderStatus.Offset];
  if ((status != PublicStatus && status != PrivateStatus) || r[HeaderActiveFlag.Offset] != ActiveFlagWritten) return 0;
  // A decimal number of at least one digit, then blanks to the field's end.
  auto number = [&](HeaderField f, std::uint32_t* value) {
    std::size_t i = f.Offset;
    std::uint32_t v = 0;
    for (; i < f.Offset + f.Width && r[i] >= '0' && r[i] <= '9'; ++i) v = v * 10 + (r[i] - '0');
    if (i == f.Offset) return false;
    for (; i < f.Offset + f.Width; ++i)
      if (r[i] != ' ') return false;
    *value = v;
    return true;
  };
  std::uint32_t conference = 0, count = 0;
  if (!number(HeaderConferenceText, &conference) || !number(HeaderBlockCount, &count)) return 0;
  return count;
}

LeftOverSurvey SurveyLeftOver(RecordFile& packet, std::uint64_t bytes, const ShortString<8>& bbsId,
                              bool unflushed) {
  LeftOverSurvey s;
  s.Bytes = bytes;
  using Rest = LeftOverSurvey::Rest;
  Record bbsRecord;
  bbsRecord.fill(' ');
  std::copy(bbsId.Data(), bbsId.Data() + bbsId.Length(), bbsRecord.begin());
  const std::uint32_t records = WholeRecords(bytes);
  Record r;
  if (bytes == 0) return s;
  std::uint32_t at = 0;
  auto cutShort = [&](std::string why) {
    s.After = Rest::CutShort;
    s.Why = std::move(why);
    // What looks like whole messages of their own after it.
    for (std::uint32_t i = at + 1; i < records;) {
      Record later;
      ReadRecordAt(packet, i, later);
      const std::uint32_t count = BlockCountOfOwnHeader(later);
      if (count == 0 || count > records - i) {
        ++i;
        continue;
      }
      s.Later.push_back({i, count});
      i += count;
    }
  };
  ReadRecordAt(packet, 0, r);
  const std::size_t first = std::min<std::uint64_t>(bytes, RecordSize);
  if (unflushed && std::all_of(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(first),
                               [](std::uint8_t b) { return b == 0; })) {
    cutShort("record 0 is not on the disk");
    return s;
  }
  if (!std::equal(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(first), bbsRecord.begin())) {
    s.After = Rest::Damaged;
    s.Why = "record 0 is not the record of BBS ID " + bbsId.Str();
    return s;
  }
  // Part of the BBS ID record alone: a crash right after the packet was made.
  if (records == 0) return s;
  at = 1;
  RecordWindow window(packet);
  for (; at < records; ) {
    window.Read(at, r);
    const std::uint32_t count = BlockCountOfOwnHeader(r);
    if (count == 0) {
      s.End = at;
      if (IsPlaceholder(r, at, bbsRecord)) cutShort("record " + std::to_string(at) + " begins a message cut short");
      else {
        s.After = Rest::Damaged;
        s.Why = "record " + std::to_string(at) + " is no message header that vxpack writes";
      }
      return s;
    }
    if (count > records - at) {
      s.End = at;
      const std::uint32_t there = records - at;
      cutShort("the header in record " + std::to_string(at) + " claims " + std::to_string(count) + " records, and " +
               std::to_string(there) + (there == 1 ? " is there" : " are there"));
      return s;
    }
    s.Messages.push_back({at, count});
    at += count;
  }
  s.End = records;
  if (bytes % RecordSize != 0) cutShort("record " + std::to_string(records) + " is not whole");
  return s;
}

namespace {

// One step of the walk over a packet of `records` whole records, whose
// record 0 is `first`: `header`, the record at `at`, is to begin a message.
// Counts the message and answers the record after it, or 0 where the walk
// ends, with survey.End where the complete messages end.
std::uint32_t StepPast(const Record& header, std::uint32_t at, const Record& first, std::uint32_t records,
                       PacketSurvey& survey) {
  const std::uint32_t count = BlockCountOfHeader(header);
  if (count == 0) {
    if (IsPlaceholder(header, at, first)) survey.End = at;
    return 0;
  }
  if (count > records - at) {
    survey.End = at;
    return 0;
  }
  ++survey.Messages;
  if (ConferenceTextOf(header) == EMailConference) ++survey.EMail;
  return at + count;
}

}  // namespace

PacketSurvey SurveyPacket(RecordFile& packet, std::uint64_t bytes) {
  const std::uint32_t records = WholeRecords(bytes);
  PacketSurvey survey{0, 0, records};
  if (records < 2) return survey;
  Record first, header;
  RecordWindow window(packet);
  window.Read(0, first);
  for (std::uint32_t at = 1; at != 0 && at < records;) {
    window.Read(at, header);
    at = StepPast(header, at, first, records, survey);
  }
  return survey;
}

PacketWalk::PacketWalk(std::uint64_t bytes) : Records(WholeRecords(bytes)), Found{0, 0, Records} {
  if (Records < 2) Next = 0;
}

void PacketWalk::Take(const std::uint8_t* data, std::size_t n) {
  Offset += n;
  // Only record 0 and the headers are kept, each perhaps from several pieces.
  for (std::uint64_t at = Offset - n; n > 0 && Next != 0 && Next < Records;) {
    const std::uint64_t record = at / RecordSize;
    const std::size_t within = static_cast<std::size_t>(at % RecordSize);
    if (record != 0 && record != Next) {
      const std::uint64_t skip = std::min<std::uint64_t>(n, std::uint64_t{Next} * RecordSize - at);
      at += skip;
      data += skip;
      n -= static_cast<std::size_t>(skip);
      continue;
    }
    Record& into = record == 0 ? First : Header;
    const std::size_t take = std::min(n, RecordSize - within);
    std::copy_n(data, take, into.begin() + static_cast<std::ptrdiff_t>(within));
    at += take;
    data += take;
    n -= take;
    if (record != 0 && within + take == RecordSize) Next = StepPast(Header, Next, First, Records, Found);
  }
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

void ForgetCompletePacket() {
  LastComplete.Known = false;
  // The note of the headers file is of the same conversion.
  ForgetSectionsNote();
}

void OpenToRead(RecordFile& packet, std::source_location where) {
  const ScopedValue<std::uint8_t> mode(OpenMode, OpenModeReadShared);
  ResetFile(packet, where);
}

void TruncatePacket(std::string_view path, std::uint64_t bytes) {
  ForgetCompletePacket();
  RecordFile packet;
  AssignFile(packet, path);
  {
    const ScopedValue<std::uint8_t> mode(OpenMode, OpenModeReadWriteShared);
    ResetFile(packet);
  }
  TruncateFile(packet, bytes);
  SyncFile(packet);
  CloseFile(packet);
  CutSections(HeadersBeside(path), bytes);
}

void CutPacketBack(std::string_view path, std::uint64_t bytes) {
  ForgetCompletePacket();
  if (bytes != 0) return TruncatePacket(path, bytes);
  const std::string name(path);
  CheckIo(Machine().Delete(name));
  FlushDoorDirectory(name);
  CutSections(HeadersBeside(path), 0);
}


