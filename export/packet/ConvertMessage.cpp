#include "export/packet/ConvertMessage.h"

#include <algorithm>
#include <cstring>
#include <source_location>

#include "common/IgnoringCase.h"
#include "common/ScopedValue.h"
#include "export/packet/Conversion.h"
#include "export/DoorFiles.h"
#include "export/packet/PacketRecovery.h"
#include "export/packet/ReplyPacketFormat.h"
#include "export/packet/SourceMessage.h"
#include "export/packet/TextRecords.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "util/Clock.h"
#include "util/Files.h"
#include "util/TextHelpers.h"

namespace {

constexpr std::uint8_t OpenModeSharedReadWrite = 66;

// Writes the unwritten records, which end at packet record `end`.
void WriteUnwrittenTo(HeldPacket& held, RecordFile& packet, std::uint32_t end) {
  if (held.Unwritten.empty()) return;
  const std::size_t count = held.Unwritten.size() / RecordSize;
  WriteRecordsAt(packet, end - static_cast<std::uint32_t>(count), held.Unwritten.data(), count);
  held.Unwritten.clear();
}

}  // namespace

void WriteUnwritten(HeldPacket& held, RecordFile& packet) { WriteUnwrittenTo(held, packet, WholeRecords(held.Bytes)); }

namespace {

// Writes the records gathered so far, in one write; the held packet's
// unwritten records, which come before them, go first.
void WriteGathered(Conversion& m) {
  if (m.GatheredCount == 0) return;
  m.PacketWritten = true;
  if (m.Held != nullptr) WriteUnwritten(*m.Held, m.PacketFile);
  WriteRecordsAt(m.PacketFile, m.GatheredFrom, m.Gathered.data(), m.GatheredCount);
  m.GatheredFrom += m.GatheredCount;
  m.GatheredCount = 0;
}

// Adds the record that comes next in the packet to those gathered.
void Gather(Conversion& m, const Record& r) {
  if (m.GatheredCount == Conversion::GatherRoom) WriteGathered(m);
  std::memcpy(m.Gathered.data() + m.GatheredCount * RecordSize, r.data(), RecordSize);
  ++m.GatheredCount;
}

// Refuses a message whose block count would no longer fit its six-digit
// field.  Out of line, so that the record loop that checks it stays small.
[[noreturn]] void RefuseTooLong(const Conversion& m) {
  RunTimeError tooLong{RtArithmeticOverflow, CodeLocation::From(std::source_location::current())};
  tooLong.File = m.SourcePath.Str();
  tooLong.Reason = TooLongForOneMessage;
  throw tooLong;
}

// Writes a text record and counts it.
void WriteTextRecord(Conversion& m, const Record& text) {
  if (m.BlockCount >= MaxBlockCount) RefuseTooLong(m);
  const bool onSource = m.OnSource;
  m.OnSource = false;
  Gather(m, text);
  m.OnSource = onSource;
  ++m.BlockCount;
}

// Makes the packet with its BBS ID record and the placeholder header:
// anew when there is none (a name taken meanwhile, a link above all, is
// refused), or in the one open, which holds no record (made empty, or
// what a crash left right after it was made).
enum class PacketThere { No, OpenAndShort };

void CreatePacket(Conversion& m, PacketThere there) {
  if (there == PacketThere::No) CreateNewFile(m.PacketFile);
  m.PacketCreated = true;
  m.TextBuffer.fill(' ');
  std::memcpy(m.TextBuffer.data(), m.BbsId.Data(), m.BbsId.Length());
  m.GatheredFrom = 0;
  Gather(m, m.TextBuffer);
  // The placeholder header: a copy of the BBS ID record.
  Gather(m, m.TextBuffer);
  m.HeaderRecordNumber = 1;
}

void OpenPacket(Conversion& m) {
  m.TextBuffer.fill(0);
  // Opened to read and write, others allowed to read and write it too.
  const ScopedValue<std::uint8_t> mode(OpenMode, OpenModeSharedReadWrite);
  AssignFile(m.PacketFile, DoorFiles(m.BbsId.View()).Packet);
  // Any failure to open it but its absence ends the run: creating the file
  // then would cut a packet whose replies have already left VXPOST.  An
  // entry that is there but opens as no file (a link to nowhere) is no
  // absence either: opening it again ends the run with its error.
  bool exists = ResetFileIfThere(m.PacketFile);
  if (!exists && FileExists(m.PacketFile.Path)) ResetFile(m.PacketFile);
  if (exists) {
    std::uint64_t bytes = FileSizeInBytes(m.PacketFile);
    if (bytes < RecordSize) {
      // Not even the BBS ID record is whole (made empty, or a crash came
      // right after the file was made): it holds no message, and is made
      // anew through the handle open.
      if (bytes > 0) TruncateFile(m.PacketFile, 0);
      CreatePacket(m, PacketThere::OpenAndShort);
      return;
    }
    std::uint32_t records = WholeRecords(bytes);
    std::uint32_t end = CompleteMessagesEnd(m.PacketFile, bytes);
    if (end < records) {
      // Drop the message a crash left incomplete; its source was never
      // deleted, so it is converted again.
      bytes = static_cast<std::uint64_t>(end) * RecordSize;
      TruncateFile(m.PacketFile, bytes);
    } else if (bytes % RecordSize != 0) {
      // The placeholder goes over the bytes after the last whole record;
      // they are kept to be put back should this message fail.
      ReadRecordAt(m.PacketFile, records, m.PacketTail);
      m.PacketTailLength = static_cast<std::uint8_t>(bytes % RecordSize);
    }
    m.PacketBytesBefore = bytes;
    m.PacketChanged = true;
    m.HeaderRecordNumber = end;
    m.GatheredFrom = end;
    Gather(m, m.TextBuffer);
  } else {
    CreatePacket(m, PacketThere::No);
  }
}

// Goes on with the packet a conversion before left open and whole, at
// its end.
void ContinuePacket(Conversion& m, HeldPacket& held) {
  m.TextBuffer.fill(0);
  m.Held = &held;
  m.PacketFile = std::move(held.File);
  const std::uint32_t records = WholeRecords(held.Bytes);
  m.PacketBytesBefore = held.Bytes;
  m.PacketChanged = true;
  m.HeaderRecordNumber = records;
  m.GatheredFrom = records;
  Gather(m, m.TextBuffer);
}

// Goes back to write the text records again from the first, over those
// written so far; answers where the message ended, when any of its text
// records was written already, else 0.
std::uint32_t StartTextAgain(Conversion& m) {
  const std::uint32_t end = m.HeaderRecordNumber + m.BlockCount;
  m.BlockCount = 1;
  if (m.GatheredFrom <= m.HeaderRecordNumber) {
    // Nothing written yet: the records before the text stay gathered.
    m.GatheredCount = m.HeaderRecordNumber + 1 - m.GatheredFrom;
    return 0;
  }
  m.GatheredFrom = m.HeaderRecordNumber + 1;
  m.GatheredCount = 0;
  return end;
}

// Writes the text records, each line ended with `lineEnd`, and answers
// which byte its lines are to end with, seen as they were read.
std::uint8_t WriteText(Conversion& m, std::uint8_t lineEnd) {
  TextRecordEncoder text(lineEnd);
  LineEndChoice choice;
  const auto write = [&](const Record& r) { WriteTextRecord(m, r); };
  ReadLinesOfSource(m, [&](const ShortString<255>& line) {
    choice.See(line.View());
    text.AddLine(line.View(), write);
  });
  m.OnSource = false;
  text.Finish(write);
  m.OnSource = true;
  return choice.Byte();
}

// Reads the source into the text records.  A text whose lines are to end
// with LF is read a second time through the same handle, from its header
// block on, and written again over the same records; the records of the
// first reading that the second does not reach (the door changed the
// source meanwhile, which its identity shows later) are cut off.
void ReadSourceMessage(Conversion& m) {
  m.OnSource = true;
  OpenSource(m);
  const ShortString<8> date = m.DateText;
  const ShortString<5> time = m.TimeText;
  if (WriteText(m, LineEndByte) == LineFeedByte) {
    const std::uint32_t firstEnd = StartTextAgain(m);
    m.DateText = date;
    m.TimeText = time;
    m.Notes.clear();
    RewindText(m.SourceFile);
    (void)WriteText(m, LineFeedByte);
    m.LineFeeds = true;
    const std::uint32_t end = m.HeaderRecordNumber + m.BlockCount;
    if (end < firstEnd) {
      m.OnSource = false;
      m.PacketWritten = true;
      if (m.Held != nullptr) WriteUnwritten(*m.Held, m.PacketFile);
      TruncateFile(m.PacketFile, static_cast<std::uint64_t>(end) * RecordSize);
      m.OnSource = true;
    }
  }
  CloseSource(m);
  m.OnSource = false;
}

// Names the file the failed operation was on.
void NameTheFile(RunTimeError& e, const Conversion& m) {
  if (!e.File.empty()) return;
  e.File = m.OnSource ? m.SourcePath.Str() : m.PacketFile.Path.Str();
}

// Puts text in the field, cut to its width, and blanks after it.
void PutPadded(Record& r, HeaderField field, std::string_view text) {
  const std::size_t length = std::min(text.size(), field.Width);
  std::memcpy(r.data() + field.Offset, text.data(), length);
  std::memset(r.data() + field.Offset + length, ' ', field.Width - length);
}

// Puts a name in the field as PutPadded does, in upper case.
void PutUpperCase(Record& r, HeaderField field, std::string_view name) {
  PutPadded(r, field, name);
  const std::size_t end = field.Offset + std::min(name.size(), field.Width);
  for (std::size_t i = field.Offset; i < end; ++i) r[i] = static_cast<std::uint8_t>(FoldCase(static_cast<char>(r[i])));
}

}  // namespace

Record MessageHeader(const Conversion& m) {
  Record h;
  h.fill(0);
  const bool isPrivate = m.AllPrivate || m.ConferenceNumber == EMailConference;
  h[HeaderStatus.Offset] = isPrivate ? PrivateStatus : PublicStatus;
  PutPadded(h, HeaderConferenceText, IntToText(m.ConferenceNumber).View());
  // Every position of the date and time stores, whatever their length.
  PutPadded(h, HeaderDate, std::string_view(m.DateText.Chars, HeaderDate.Width));
  PutPadded(h, HeaderTime, std::string_view(m.TimeText.Chars, HeaderTime.Width));
  PutUpperCase(h, HeaderTo, m.ToName.View());
  PutUpperCase(h, HeaderFrom, m.FromName.View());
  PutPadded(h, HeaderSubject, m.Subject.View());
  PutPadded(h, HeaderPassword, "");
  PutPadded(h, HeaderBlockCount, IntToText(static_cast<std::int32_t>(m.BlockCount)).View());
  h[HeaderActiveFlag.Offset] = ActiveFlagWritten;
  h[HeaderConferenceWord.Offset] = static_cast<std::uint8_t>(m.ConferenceNumber & 0xFF);
  h[HeaderConferenceWord.Offset + 1] = static_cast<std::uint8_t>(m.ConferenceNumber >> 8);
  return h;
}

namespace {

// Whether the message, written nowhere yet, goes to the held packet's
// unwritten records rather than to the packet.
bool GoesToUnwritten(const Conversion& m) {
  return m.Held != nullptr && !m.PacketWritten && m.HeaderRecordNumber == m.GatheredFrom;
}

void WriteHeader(Conversion& m) {
  const Record& h = m.HeaderBuffer = MessageHeader(m);
  // Over the placeholder: still among the records gathered when the whole
  // message fits them, so that it goes down with its text in one write.
  if (m.HeaderRecordNumber >= m.GatheredFrom) {
    std::memcpy(m.Gathered.data() + (m.HeaderRecordNumber - m.GatheredFrom) * RecordSize, h.data(), RecordSize);
    if (!GoesToUnwritten(m)) WriteGathered(m);
  } else {
    WriteGathered(m);
    WriteRecordsAt(m.PacketFile, m.HeaderRecordNumber, h.data(), 1);
  }
}

// The message's section in the headers file, when it needs one or the
// file is there.
void PutSectionOf(Conversion& m) {
  HeaderSection s;
  s.At = static_cast<std::uint64_t>(m.HeaderRecordNumber) * RecordSize;
  s.To = UpperCase(ShortString<255>(m.WholeTo)).Str();
  s.Subject = m.WholeSubject;
  s.LineFeeds = m.LineFeeds;
  const DoorFiles& files = DoorFilesOf(m.BbsId.View());
  // A headers file made for this message takes the sections of the
  // messages before it from the packet: they must be there to be read.
  if (m.Held != nullptr && NeedsSection(s)) WriteUnwritten(*m.Held, m.PacketFile);
  m.Section = PutSection(files.Headers, files.Packet, s);
}

// Puts the packet back as it was before this message: deleted when this
// call made it, else cut to its old length with its old tail bytes.  Each
// step is tried whatever the one before answered, unchecked, but for one
// stop: a packet that cannot be opened again is left as it stands.  The
// caller reports the failure that called for the roll-back, and one that
// goes on checks the packet itself (PutPacketBack).
void RollBack(Conversion& m) {
  Platform& pc = Machine();
  UndoSection(DoorFiles(m.BbsId.View()).Headers, m.Section);
  if (m.SourceFile.IsOpen) {
    (void)pc.Close(m.SourceFile.Handle);
    m.SourceFile.IsOpen = false;
  }
  // Nothing of this message reached the held packet: it stays held as the
  // conversions before left it, their unwritten records with it.
  if (m.Held != nullptr && !m.PacketWritten) {
    m.Held->File = std::move(m.PacketFile);
    return;
  }
  if (m.PacketCreated) {
    if (m.PacketFile.IsOpen) (void)pc.Close(m.PacketFile.Handle);
    m.PacketFile.IsOpen = false;
    (void)pc.Delete(m.PacketFile.Path.Str());
    return;
  }
  if (!m.PacketChanged) {
    if (m.PacketFile.IsOpen) (void)pc.Close(m.PacketFile.Handle);
    m.PacketFile.IsOpen = false;
    return;
  }
  FileHandle h = m.PacketFile.Handle;
  if (!m.PacketFile.IsOpen && pc.Open(m.PacketFile.Path.Str(), FileAccess::ReadWrite, &h) != 0) return;
  m.PacketFile.IsOpen = false;
  (void)pc.Truncate(h, m.PacketBytesBefore);
  if (m.PacketTailLength > 0 && pc.Seek(h, m.PacketBytesBefore - m.PacketTailLength) == 0)
    (void)pc.Write(h, m.PacketTail.data(), m.PacketTailLength);
  (void)pc.Sync(h);
  (void)pc.Close(h);
}

}  // namespace

std::uint64_t ConvertMessage(const ShortString<79>& sourcePath, std::uint16_t conferenceNumber,
                             const ShortString<25>& toName, const ShortString<25>& fromName,
                             const ShortString<25>& subject, const ShortString<8>& bbsId,
                             const ConvertOptions& options) {
  Conversion m;
  m.SourcePath = sourcePath;
  m.ConferenceNumber = conferenceNumber;
  m.ToName = toName;
  m.FromName = fromName;
  m.Subject = subject;
  m.BbsId = bbsId;
  m.AllPrivate = options.Marking == PrivateMarking::Every;
  TakeRunStamps(m);
  m.BlockCount = 1;
  try {
    if (options.Held != nullptr && options.Held->File.IsOpen) ContinuePacket(m, *options.Held);
    else OpenPacket(m);
    ReadSourceMessage(m);
    WriteHeader(m);
    PutSectionOf(m);
    if (GoesToUnwritten(m)) {
      std::vector<std::uint8_t>& unwritten = m.Held->Unwritten;
      const std::size_t before = unwritten.size();
      if (unwritten.capacity() == 0) unwritten.reserve(HeldPacket::UnwrittenRoom + Conversion::GatherRoom * RecordSize);
      unwritten.insert(unwritten.end(), m.Gathered.data(), m.Gathered.data() + m.GatheredCount * RecordSize);
      m.GatheredCount = 0;
      if (unwritten.size() >= HeldPacket::UnwrittenRoom) {
        m.PacketWritten = true;
        try {
          WriteUnwrittenTo(*m.Held, m.PacketFile, m.HeaderRecordNumber + m.BlockCount);
        } catch (...) {
          unwritten.resize(before);
          throw;
        }
      }
    }
    // On disk before the caller deletes the source; a packet just made
    // has its name put on the disk too.  A caller that takes a batch of
    // replies does this once for the batch, with FlushPacket.
    if (options.Flush == PacketFlush::InCall) {
      SyncFile(m.PacketFile);
      if (m.PacketCreated) CheckIo(Machine().SyncDirectoryOf(m.PacketFile.Path.Str()));
      FlushSections(DoorFiles(m.BbsId.View()).Headers, m.Section.Created);
    }
    if (options.Held != nullptr) {
      options.Held->File = std::move(m.PacketFile);
      options.Held->Bytes = (static_cast<std::uint64_t>(m.HeaderRecordNumber) + m.BlockCount) * RecordSize;
    } else {
      CloseFile(m.PacketFile);
    }
  } catch (RunTimeError& e) {
    NameTheFile(e, m);
    // The note of the packet the last conversion left complete stays: it
    // is trusted only while the packet has the size and the last header it
    // notes, so a packet put back as it was is not walked again, and one
    // that could not be put back is.
    RollBack(m);
    throw;
  } catch (...) {
    RollBack(m);
    throw;
  }
  const std::uint64_t bytes = (static_cast<std::uint64_t>(m.HeaderRecordNumber) + m.BlockCount) * RecordSize;
  NoteCompletePacket(m.PacketFile.Path.View(), m.HeaderRecordNumber, m.HeaderBuffer, bytes);
  if (options.SourceIdentity != nullptr) *options.SourceIdentity = m.SourceIdentity;
  if (options.Notes != nullptr) *options.Notes = std::move(m.Notes);
  return bytes;
}

void FlushPacket(const ShortString<8>& bbsId, bool made, HeldPacket* held) {
  RecordFile packet;
  const DoorFiles files(bbsId.View());
  if (held != nullptr && held->File.IsOpen) packet = std::move(held->File);
  else AssignFile(packet, files.Packet);
  try {
    const bool unwritten = held != nullptr && !held->Unwritten.empty();
    if (!packet.IsOpen && unwritten) {
      const ScopedValue<std::uint8_t> mode(OpenMode, OpenModeSharedReadWrite);
      ResetFile(packet);
    } else if (!packet.IsOpen) {
      OpenToRead(packet);
    }
    if (unwritten) WriteUnwritten(*held, packet);
    SyncFile(packet);
    CloseFile(packet);
    // The headers file may be new with any message: its name goes on the
    // disk whatever the packet's does.
    FlushSections(files.Headers, true);
    if (made) FlushDoorDirectory(packet.Path.Str());
  } catch (RunTimeError& e) {
    if (!SaysWhatFailed(e)) e.File = packet.Path.Str();
    throw;
  }
}
