#include "export/packet/HeaderSections.h"

#include <algorithm>
#include <cstdio>
#include <source_location>

#include "common/Utf8.h"
#include "export/packet/PacketRecovery.h"
#include "export/packet/ReplyPacketFormat.h"
#include "export/packet/TextRecords.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"
#include "util/TextHelpers.h"

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view ToKey = "To: ";
constexpr std::string_view SubjectKey = "Subject: ";
constexpr std::string_view LineFeedsLine = "Utf8: true";
// The most a field of the source holds: one line as the reader takes it.
constexpr std::size_t WholeFieldBytes = 255;

// Ends the operation with the failed call's code, naming the file.
void Check(int rc, const std::string& path, std::source_location where = std::source_location::current()) {
  if (rc != 0) throw RunTimeError{static_cast<std::uint16_t>(rc), CodeLocation::From(where), path};
}

std::string Hex(std::uint64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(n));
  return text;
}

// The field as the header holds it: cut as a header field is cut, then
// filled with blanks.
std::string AsHeaderField(std::string_view whole, std::size_t width) {
  std::string field(whole.substr(0, CharacterCut(whole, width, WholeFieldBytes)));
  field.resize(width, ' ');
  return field;
}

// A field as a section carries it: a CR or LF in it (a header of a packet
// from elsewhere may hold any byte) would end its line, and is a blank.
std::string OnOneLine(std::string_view field) {
  std::string line(field);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

std::string FieldOf(const Record& header, HeaderField f) {
  return OnOneLine({reinterpret_cast<const char*>(header.data()) + f.Offset, f.Width});
}

std::string Trimmed(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return std::string(field);
}

// The next line of bytes from `at`, without its CR LF; false when no whole
// line is there.
bool NextLine(std::string_view bytes, std::uint64_t& at, std::string_view* line) {
  const std::size_t end = bytes.find(LineEnd, at);
  if (end == std::string_view::npos) return false;
  *line = bytes.substr(at, end - at);
  at = end + LineEnd.size();
  return true;
}

bool ParseHex(std::string_view text, std::uint64_t* n) {
  if (text.empty() || text.size() > 16) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  // Written without leading zeros, as every reader finds it.
  if (text.size() > 1 && text[0] == '0') return false;
  *n = v;
  return true;
}

// The most the sections of the messages before packet byte `packetBytes`
// can take: a message is at least one record, and a section at most its
// offset, two whole fields and its keys.
std::uint64_t MostSectionBytes(std::uint64_t packetBytes) {
  constexpr std::uint64_t MostSection = 600;
  return (packetBytes / RecordSize + 1) * MostSection;
}

// The file's first bytes, at most `most` of them, read through a handle
// already open, and its size: a file of the door's users cannot make the
// run take more memory than the packet's sections can need.
struct Read {
  std::string Bytes;
  std::uint64_t Size = 0;
};
Read ReadFirst(FileHandle h, const std::string& path, std::uint64_t most) {
  Read read;
  Check(Machine().Size(h, &read.Size), path);
  read.Bytes.resize(static_cast<std::size_t>(std::min(read.Size, most)));
  std::size_t got = 0;
  if (!read.Bytes.empty()) Check(Machine().ReadAt(h, 0, read.Bytes.data(), read.Bytes.size(), &got), path);
  read.Bytes.resize(got);
  return read;
}

// Whether there is an entry of that name; a failure to look that is not
// its absence ends the operation.
bool Exists(const std::string& path) {
  FileIdentity identity;
  const int rc = Machine().IdentityAt(path, &identity);
  if (rc == DosFileNotFound || rc == DosPathNotFound) return false;
  Check(rc, path);
  return true;
}

// The file opened to read and write; false when it is not there.
bool OpenIfThere(const std::string& path, FileHandle* h) {
  const int rc = Machine().Open(path, FileAccess::ReadWrite, h);
  if (rc == DosFileNotFound && !Exists(path)) return false;
  Check(rc, path);
  return true;
}

// Closes the handle when the scope ends, however it ends.
struct OpenSections {
  FileHandle Handle = -1;
  bool IsOpen = false;
  ~OpenSections() {
    if (IsOpen) (void)Machine().Close(Handle);
  }
  void Close(const std::string& path) {
    IsOpen = false;
    Check(Machine().Close(Handle), path);
  }
};

// Deletes the file and puts that on the disk.
void Remove(const std::string& path) {
  Check(Machine().Delete(path), path);
  Check(Machine().SyncDirectoryOf(path), path);
}

// The file's length after the sections of the messages before packet byte
// `packetBytes`, and whether any of them needs the file.
struct Kept {
  std::uint64_t Bytes = 0;
  bool Needed = false;
};
Kept KeptBefore(std::string_view bytes, std::uint64_t packetBytes) {
  Kept kept;
  for (const StoredSection& s : ReadSections(bytes)) {
    if (s.Section.At >= packetBytes) break;
    kept.Bytes = s.End;
    kept.Needed = kept.Needed || NeedsSection(s.Section);
  }
  return kept;
}

// The message headers of the packet, with their text records, one by one.
template <class Each>
void ForEachMessage(const std::string& packetPath, Each&& each) {
  RecordFile packet;
  AssignFile(packet, packetPath);
  OpenToRead(packet);
  try {
    const std::uint64_t bytes = FileSizeInBytes(packet);
    const std::uint32_t records = WholeRecords(bytes);
    Record header;
    for (std::uint32_t at = 1; at < records;) {
      ReadRecordAt(packet, at, header);
      const std::uint32_t count = BlockCountOfHeader(header);
      if (count == 0 || count > records - at) break;
      if (!each(static_cast<std::uint64_t>(at) * RecordSize, header, [&] {
            std::string text;
            Record r;
            for (std::uint32_t i = 1; i < count; ++i) {
              ReadRecordAt(packet, at + i, r);
              text.append(reinterpret_cast<const char*>(r.data()), r.size());
            }
            return text;
          }))
        break;
      at += count;
    }
  } catch (...) {
    if (packet.IsOpen) (void)Machine().Close(packet.Handle);
    throw;
  }
  CloseFile(packet);
}

// The sections of the packet's messages before packet byte `before`: each
// message's stored section where one describes it, else one made from the
// message; and whether any of them needs the file.
struct Sections {
  std::string Text;
  bool Needed = false;
};
Sections SectionsOfPacket(const std::string& packetPath, const std::vector<StoredSection>& stored,
                          std::uint64_t before) {
  Sections sections;
  std::size_t next = 0;
  ForEachMessage(packetPath, [&](std::uint64_t at, const Record& header, auto textRecords) {
    if (at >= before) return false;
    while (next < stored.size() && stored[next].Section.At < at) ++next;
    HeaderSection s;
    if (next < stored.size() && stored[next].Section.At == at && Describes(stored[next].Section, header))
      s = stored[next].Section;
    else
      s = SectionFromMessage(at, header, textRecords());
    sections.Needed = sections.Needed || NeedsSection(s);
    sections.Text += SectionText(s);
    return true;
  });
  return sections;
}

// The file as the last section this process put left it, so that the next
// need not read it again to find where the sections before it end.
struct LastPut {
  std::string Path;
  std::uint64_t Bytes = 0;
  std::uint64_t At = 0;
  bool Known = false;
};
LastPut& LastPutNote() {
  static LastPut note;
  return note;
}
void ForgetLastPut() { LastPutNote().Known = false; }

}  // namespace

std::string SectionText(const HeaderSection& s) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "[" + string.
  std::string text = "[";
  text += Hex(s.At);
  text += ']';
  text += LineEnd;
  text += ToKey;
  text += OnOneLine(s.To);
  text += LineEnd;
  text += SubjectKey;
  text += OnOneLine(s.Subject);
  text += LineEnd;
  if (s.LineFeeds) {
    text += LineFeedsLine;
    text += LineEnd;
  }
  // An empty line ends it, so that a section a power cut cut short after
  // any of its lines is never taken for a whole one.
  text += LineEnd;
  return text;
}

std::vector<StoredSection> ReadSections(std::string_view bytes) {
  std::vector<StoredSection> sections;
  std::uint64_t at = 0;
  while (at < bytes.size()) {
    StoredSection s;
    s.Begin = at;
    std::string_view line;
    if (!NextLine(bytes, at, &line) || line.size() < 3 || line.front() != '[' || line.back() != ']' ||
        !ParseHex(line.substr(1, line.size() - 2), &s.Section.At))
      break;
    if (!NextLine(bytes, at, &line) || !line.starts_with(ToKey)) break;
    s.Section.To = line.substr(ToKey.size());
    if (!NextLine(bytes, at, &line) || !line.starts_with(SubjectKey)) break;
    s.Section.Subject = line.substr(SubjectKey.size());
    if (!NextLine(bytes, at, &line)) break;
    if (line == LineFeedsLine) {
      s.Section.LineFeeds = true;
      if (!NextLine(bytes, at, &line)) break;
    }
    if (!line.empty()) break;
    // In the packet's order, each after the one before.
    if (!sections.empty() && s.Section.At <= sections.back().Section.At) break;
    s.End = at;
    sections.push_back(std::move(s));
  }
  return sections;
}

bool NeedsSection(const HeaderSection& s) {
  return s.To.size() > HeaderTo.Width || s.Subject.size() > HeaderSubject.Width || s.LineFeeds;
}

bool Describes(const HeaderSection& s, const Record& header) {
  return AsHeaderField(s.To, HeaderTo.Width) == FieldOf(header, HeaderTo) &&
         AsHeaderField(s.Subject, HeaderSubject.Width) == FieldOf(header, HeaderSubject);
}

HeaderSection SectionFromMessage(std::uint64_t at, const Record& header, std::string_view textRecords) {
  HeaderSection s;
  s.At = at;
  s.To = Trimmed(FieldOf(header, HeaderTo));
  s.Subject = Trimmed(FieldOf(header, HeaderSubject));
  // Written with LF line ends, the text is UTF-8 throughout and holds the
  // byte 0xE3; written with 0xE3, it ends with that byte, which begins no
  // whole character there, so it is never valid UTF-8.
  std::string_view text = textRecords;
  while (!text.empty() && (text.back() == static_cast<char>(TextFillByte) ||
                           text.back() == static_cast<char>(OldTextFillByte)))
    text.remove_suffix(1);
  s.LineFeeds = text.find(static_cast<char>(LineEndByte)) != std::string_view::npos && IsValidUtf8(text);
  return s;
}

SectionUndo PutSection(const std::string& path, const std::string& packetPath, const HeaderSection& s) {
  SectionUndo undo;
  OpenSections file;
  const bool there = OpenIfThere(path, &file.Handle);
  file.IsOpen = there;
  if (!there && !NeedsSection(s)) return undo;
  std::uint64_t bytes = 0;
  std::string text;
  if (!there) {
    // The messages before this one get their sections from their headers:
    // once the file is there, every message has one.
    text = SectionsOfPacket(packetPath, {}, s.At).Text;
    // Never over a file that took the name meanwhile, a link above all.
    Check(Machine().Open(path, FileAccess::CreateNew, &file.Handle), path);
    file.IsOpen = true;
    undo.Created = true;
  } else {
    Check(Machine().Size(file.Handle, &bytes), path);
    undo.BytesBefore = bytes;
    // What follows the messages before this one is of no message (a
    // message that failed, or was cut back out): it goes.
    const LastPut& last = LastPutNote();
    if (!(last.Known && last.Path == path && last.Bytes == bytes && last.At < s.At)) {
      const Kept kept = KeptBefore(ReadFirst(file.Handle, path, MostSectionBytes(s.At)).Bytes, s.At);
      if (kept.Bytes < bytes) {
        Check(Machine().Truncate(file.Handle, kept.Bytes), path);
        bytes = kept.Bytes;
        // What was cut was of no message: undone, the file ends here.
        undo.BytesBefore = bytes;
      }
    }
  }
  ForgetLastPut();
  undo.Written = true;
  text += SectionText(s);
  Check(Machine().WriteAt(file.Handle, bytes, text.data(), text.size()), path);
  file.Close(path);
  LastPutNote() = {path, bytes + text.size(), s.At, true};
  return undo;
}

void ForgetSectionsNote() { ForgetLastPut(); }

void UndoSection(const std::string& path, const SectionUndo& undo) {
  if (!undo.Written) return;
  ForgetLastPut();
  Platform& pc = Machine();
  if (undo.Created) {
    (void)pc.Delete(path);
    return;
  }
  FileHandle h = -1;
  if (pc.Open(path, FileAccess::ReadWrite, &h) != 0) return;
  (void)pc.Truncate(h, undo.BytesBefore);
  (void)pc.Close(h);
}

void FlushSections(const std::string& path, bool made) {
  OpenSections file;
  if (!OpenIfThere(path, &file.Handle)) return;
  file.IsOpen = true;
  Check(Machine().Sync(file.Handle), path);
  file.Close(path);
  if (made) Check(Machine().SyncDirectoryOf(path), path);
}

void CutSections(const std::string& path, std::uint64_t packetBytes) {
  ForgetLastPut();
  OpenSections file;
  if (!OpenIfThere(path, &file.Handle)) return;
  file.IsOpen = true;
  const Read read = ReadFirst(file.Handle, path, MostSectionBytes(packetBytes));
  const Kept kept = KeptBefore(read.Bytes, packetBytes);
  if (!kept.Needed) {
    file.Close(path);
    Remove(path);
    return;
  }
  if (kept.Bytes == read.Size) return;
  Check(Machine().Truncate(file.Handle, kept.Bytes), path);
  Check(Machine().Sync(file.Handle), path);
  file.Close(path);
}

void SettleSections(const std::string& path, const std::string& packetPath) {
  ForgetLastPut();
  OpenSections file;
  if (!OpenIfThere(path, &file.Handle)) return;
  file.IsOpen = true;
  if (!Exists(packetPath)) {
    file.Close(path);
    Remove(path);
    return;
  }
  FileIdentity packet;
  Check(Machine().IdentityAt(packetPath, &packet), packetPath);
  const Read read = ReadFirst(file.Handle, path, MostSectionBytes(packet.Size));
  const std::string& bytes = read.Bytes;
  const Sections sections = SectionsOfPacket(packetPath, ReadSections(bytes), UINT64_MAX);
  const std::string& settled = sections.Text;
  if (!sections.Needed) {
    file.Close(path);
    Remove(path);
    return;
  }
  if (settled == bytes && read.Size == bytes.size()) return;
  // Only what differs is written again.
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(settled.begin(), settled.end(), bytes.begin(), bytes.end()).first - settled.begin());
  Check(Machine().Truncate(file.Handle, same), path);
  Check(Machine().WriteAt(file.Handle, same, settled.data() + same, settled.size() - same), path);
  Check(Machine().Sync(file.Handle), path);
  file.Close(path);
}

bool SectionsThere(const std::string& path) { return Exists(path); }

void DropSectionsWithoutPacket(const std::string& path, const std::string& packetPath) {
  try {
    if (Exists(path) && !Exists(packetPath)) Remove(path);
  } catch (const RunTimeError&) {
  }
}
