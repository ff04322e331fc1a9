#include "export/door/TakenReplies.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "export/DoorFiles.h"
#include "export/packet/PacketRecovery.h"
#include "export/door/ReplySources.h"
#include "export/packet/SourceMessage.h"
#include "platform/DirSearch.h"
#include "platform/DosErrors.h"
#include "platform/DosFiles.h"
#include "platform/RunTimeError.h"
#include "util/Files.h"

namespace {

constexpr std::string_view FormatLine = "VXPACK TAKEN 3\n";
// The formats of earlier versions: sources known by their DOS time, with
// FROM lines, and without (lines put down before their replies were
// converted).
constexpr std::string_view FormatTwoLine = "VXPACK TAKEN 2\n";
constexpr std::string_view FormatOneLine = "VXPACK TAKEN 1\n";
constexpr std::string_view FromWord = "FROM ";
constexpr std::string_view PackingWord = "PACKING ";

std::string RecordPath(const ShortString<8>& bbsId) { return DoorFiles(bbsId.View()).Ledger; }

bool Escaped(unsigned char c) { return c <= ' ' || c == '%' || c == 127; }

// The hexadecimal digit, in upper case, of the low four bits of v.
char UpperHexDigit(std::uint64_t v) { return "0123456789ABCDEF"[v & 15]; }

void AppendDecimal(std::string& s, std::uint64_t v) {
  char digits[20];  // the most a 64-bit number has
  s.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decimal number at the front of s, as long as it fits in 64 bits;
// answers how many digits it has (0 for none, or for one too large).
std::size_t LeadingNumber(std::string_view s, std::uint64_t* value) {
  std::size_t i = 0;
  std::uint64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const auto digit = static_cast<std::uint64_t>(s[i] - '0');
    if (v > (UINT64_MAX - digit) / 10) return 0;
    v = v * 10 + digit;
  }
  *value = v;
  return i;
}

// A decimal number running to the next blank; false when there is none.
bool TakeNumber(std::string_view& s, std::uint64_t* value) {
  std::uint64_t v = 0;
  const std::size_t i = LeadingNumber(s, &v);
  if (i == 0 || i >= s.size() || s[i] != ' ') return false;
  *value = v;
  s.remove_prefix(i + 1);
  return true;
}

// The whole record, as it stands.
std::string ReadRecord(const std::string& path) {
  Platform& pc = Machine();
  FileHandle h = -1;
  CheckIo(pc.Open(path, FileAccess::Read, &h), path);
  std::uint64_t size = 0;
  std::string text;
  int rc = pc.Size(h, &size);
  if (rc == 0) {
    text.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    rc = pc.Read(h, text.data(), text.size(), &got);
    text.resize(got);
  }
  const int closed = pc.Close(h);
  CheckIo(rc != 0 ? rc : closed, path);
  return text;
}

// A FROM line, or in the present format a PACKING line, which bounds a
// batch as a FROM line does.
bool ParseBoundLine(const std::string& line, TakenReply* t, bool identified) {
  const bool packing = identified && line.compare(0, PackingWord.size(), PackingWord) == 0;
  if (!packing && line.compare(0, FromWord.size(), FromWord) != 0) return false;
  std::string_view s = line;
  s.remove_prefix(packing ? PackingWord.size() : FromWord.size());
  std::uint64_t bytes = 0;
  const std::size_t i = LeadingNumber(s, &bytes);
  if (i == 0 || i != s.size()) return false;
  *t = TakenReply{};
  t->PacketBytes = bytes;
  t->Packing = packing;
  return true;
}

// What the first write of a record made beside a new packet holds, whose
// flush waits for the batch's taken lines.
std::string FirstWriteBesideNewPacket() { return std::string(FormatLine) + std::string(FromWord) + "0\n"; }

// Whether the record is what a power cut leaves of that first write: a
// part of it, nothing, or zeros in its place.  It then reads as FROM 0.
bool FirstWriteLost(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  const std::string first = FirstWriteBesideNewPacket();
  return text.size() < first.size() && first.compare(0, text.size(), text) == 0;
}

// The lines of a record, in order, up to the first line that is not whole;
// none when the record does not begin with a format line.
std::vector<TakenReply> ParseRecord(const std::string& text) {
  std::vector<TakenReply> replies;
  auto begins = [&](std::string_view format) { return text.compare(0, format.size(), format) == 0; };
  const bool identified = begins(FormatLine);
  const bool batched = identified || begins(FormatTwoLine);
  if (!batched && !begins(FormatOneLine)) return replies;
  std::size_t at = FormatLine.size();
  for (;;) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    TakenReply t;
    const std::string line = text.substr(at, end - at);
    if (!ParseTakenLine(line, &t, identified) && !(batched && ParseBoundLine(line, &t, identified))) break;
    replies.push_back(std::move(t));
    at = end + 1;
  }
  return replies;
}

// Whether the source of a line of an earlier format is still in VXPOST as
// the record found it, by its size and DOS time.
bool StillThereByDosTime(const TakenReply& t) {
  SearchRec rec;
  // A name may hold wildcards: only the entry of exactly that name counts.
  for (bool found = SearchFound(FindFirst(std::string(SourceDirectory) + t.Name, AttrAnyFile, rec), SourceDirectoryName);
       found; found = SearchFound(FindNext(rec), SourceDirectoryName))
    if (rec.Name == t.Name) return rec.Size == t.Source.Size && rec.Time == t.DosTime;
  return false;
}

}  // namespace

SourceNow SourceNowOf(const TakenReply& t) { return SourceNowOf(t, SourcePath(t.Name)); }

SourceNow SourceNowOf(const TakenReply& t, const std::string& path) {
  // A line of an earlier format knows its source by size and DOS time.
  if (!t.Identified) {
    if (StillThereByDosTime(t)) return SourceNow::AsTaken;
    return Exists(path) ? SourceNow::Changed : SourceNow::Gone;
  }
  FileIdentity now;
  const int rc = Machine().IdentityAt(path, &now);
  if (rc == DosFileNotFound || rc == DosPathNotFound) return SourceNow::Gone;
  if (rc != 0) CheckIo(rc, path);  // which takes a copy of the path
  return now == t.Source ? SourceNow::AsTaken : SourceNow::Changed;
}

void AppendTakenLine(std::string& lines, const TakenReply& t) {
  char numbers[80];  // three numbers of up to 20 digits, 16 hex digits, four blanks
  char* at = numbers;
  for (const std::uint64_t n : {t.PacketBytes, t.Source.Size, t.Source.Inode}) {
    at = std::to_chars(at, numbers + sizeof numbers, n).ptr;
    *at++ = ' ';
  }
  for (int shift = 60; shift >= 0; shift -= 4) *at++ = UpperHexDigit(t.Source.ModifiedNs >> shift);
  *at++ = ' ';
  lines.append(numbers, at);
  const std::string& name = t.Name;
  std::size_t plain = 0;  // where the bytes not yet appended begin, each as it is
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (!Escaped(b)) continue;
    lines.append(name, plain, i - plain);
    const char escaped[3] = {'%', UpperHexDigit(b >> 4), UpperHexDigit(b)};
    lines.append(escaped, sizeof escaped);
    plain = i + 1;
  }
  lines.append(name, plain);
  lines += '\n';
}

std::string TakenLine(const TakenReply& t) {
  std::string line;
  AppendTakenLine(line, t);
  return line;
}

bool ParseTakenLine(const std::string& line, TakenReply* t, bool identified) {
  std::string_view s = line;
  *t = TakenReply{};
  t->Identified = identified;
  if (!TakeNumber(s, &t->PacketBytes) || !TakeNumber(s, &t->Source.Size)) return false;
  if (identified && !TakeNumber(s, &t->Source.Inode)) return false;
  // The modification time in nanoseconds, or the DOS time, in hexadecimal.
  const std::size_t digits = identified ? 16 : 8;
  std::uint64_t time = 0;
  if (s.size() < digits + 2 || s[digits] != ' ') return false;
  for (std::size_t i = 0; i < digits; ++i) {
    const int d = HexDigit(s[i]);
    if (d < 0) return false;
    time = time * 16 + static_cast<std::uint64_t>(d);
  }
  if (identified) t->Source.ModifiedNs = time;
  else t->DosTime = static_cast<std::uint32_t>(time);
  s.remove_prefix(digits + 1);
  t->Name.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size()) return false;
      const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      t->Name += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (Escaped(c)) {
      return false;
    } else {
      t->Name += static_cast<char>(c);
    }
  }
  return !t->Name.empty();
}

TakenReplies::TakenReplies(const ShortString<8>& bbsId) : Path(RecordPath(bbsId)) {}

TakenReplies::~TakenReplies() { Abandon(); }

void TakenReplies::Append(const std::string& lines) {
  Platform& pc = Machine();
  if (!IsOpen) {
    (void)Create(lines, std::nullopt);
    return;
  }
  // Always at the end: a write that failed half-way is written over.
  CheckIo(pc.WriteAt(Handle, Length, lines.data(), lines.size()), Path);
  Length += lines.size();
  CheckIo(pc.Sync(Handle), Path);
}

bool TakenReplies::Create(const std::string& lines, const std::optional<std::string>& newPacket) {
  Platform& pc = Machine();
  FileHandle h = -1;
  const int rc = pc.Open(Path, FileAccess::CreateNew, &h);
  // The record is the first file a run makes: when it cannot be made for
  // want of the right to write where it goes, the door directory is what
  // the user has to see to.
  if ((rc == DosAccessDenied || rc == RtWriteProtected) && !Exists(Path))
    throw RunTimeError{static_cast<std::uint16_t>(rc), CodeLocation::From(std::source_location::current()), {},
                       "cannot write in this directory (" + Path + ": " + CodeInWords(rc) + ")"};
  CheckIo(rc, Path);
  Handle = h;
  IsOpen = true;
  Marked.reset();
  const std::string first = std::string(FormatLine) + lines;
  CheckIo(pc.Write(Handle, first.data(), first.size()), Path);
  Length = first.size();
  bool packetMade = false;
  if (newPacket) {
    // The packet is made empty, so that one flush of the directory puts
    // both names on the disk.  A file already under its name (made since
    // the settle, or a link) is left for the conversion to open or refuse.
    FileHandle p = -1;
    const int made = pc.Open(*newPacket, FileAccess::CreateNew, &p);
    if (made == 0) {
      packetMade = true;
      CheckIo(pc.Close(p), *newPacket);
    } else if (made != DosAccessDenied || !Exists(*newPacket)) {
      CheckIo(made, *newPacket);
    }
  }
  // Beside a packet from before, the FROM line is on the disk before the
  // packet grows.  Beside a packet made here it need not be: a record
  // whose lines a power cut took reads as FROM 0, and until the batch's
  // taken lines are flushed, every message of the new packet still has
  // its source in VXPOST.
  if (!packetMade) CheckIo(pc.Sync(Handle), Path);
  FlushDoorDirectory(Path);
  return packetMade;
}

bool TakenReplies::Begin(std::uint64_t packetBytes, const std::string& packet) {
  const std::string from = std::string(FromWord) + std::to_string(packetBytes) + "\n";
  Marked.reset();
  if (IsOpen) {
    Append(from);
    return false;
  }
  return Create(from, packetBytes == 0 ? std::optional(packet) : std::nullopt);
}

void TakenReplies::Confirm(const std::vector<TakenReply>& batch, std::uint64_t packetBytes, bool last) {
  std::string lines;
  // A line takes well under 128 bytes, unless its name has many escapes.
  lines.reserve(128 * (batch.size() + 1));
  for (const TakenReply& t : batch) AppendTakenLine(lines, t);
  lines += last ? PackingWord : FromWord;
  AppendDecimal(lines, packetBytes);
  lines += '\n';
  Append(lines);
  if (last) Marked = packetBytes;
}

void TakenReplies::Finish(bool keep) {
  if (!IsOpen) return;
  Platform& pc = Machine();
  CheckIo(pc.SyncDirectoryOf(std::string(SourcePattern)), std::string(SourceDirectoryName));
  if (keep) return;
  IsOpen = false;
  CheckIo(pc.Close(Handle), Path);
  // The removal is not flushed: one that a power cut undoes leaves the
  // record of replies all taken, which the next run removes.
  const int rc = pc.Delete(Path);
  if (rc != DosFileNotFound) CheckIo(rc, Path);
}

void TakenReplies::DropMark() {
  if (!IsOpen || !Marked) return;
  const std::uint64_t bytes = *Marked;
  Marked.reset();
  Append(std::string(FromWord) + std::to_string(bytes) + "\n");
}

void TakenReplies::MarkPacking(std::uint64_t bytes) {
  if (IsOpen && Marked == bytes) return;
  Append(std::string(PackingWord) + std::to_string(bytes) + "\n");
  Marked = bytes;
}

int TakenReplies::EndPacking(bool flush) {
  if (!IsOpen) return 0;
  Platform& pc = Machine();
  IsOpen = false;
  Marked.reset();
  (void)pc.Close(Handle);
  const int rc = pc.Delete(Path);
  if (rc == 0 && flush) (void)pc.SyncDirectoryOf(Path);
  return rc == DosFileNotFound ? 0 : rc;
}

void TakenReplies::Abandon() {
  if (!IsOpen) return;
  IsOpen = false;
  Marked.reset();
  (void)Machine().Close(Handle);
}

TakenRecord ReadTakenRecord(const ShortString<8>& bbsId) {
  TakenRecord record;
  const std::string path = RecordPath(bbsId);
  if (!Exists(path)) return record;
  record.There = true;
  const std::string text = ReadRecord(path);
  if (FirstWriteLost(text)) {
    record.Known = record.Batched = record.Identified = true;
    record.Lines.push_back(TakenReply{});
    return record;
  }
  record.Identified = text.compare(0, FormatLine.size(), FormatLine) == 0;
  record.Batched = record.Identified || text.compare(0, FormatTwoLine.size(), FormatTwoLine) == 0;
  record.Known = record.Batched || text.compare(0, FormatOneLine.size(), FormatOneLine) == 0;
  record.Lines = ParseRecord(text);
  // The mark of a packing: the record's last line, alone after the format
  // line or after the last batch's taken lines.
  if (!record.Lines.empty() && record.Lines.back().Packing) record.Packing = record.Lines.back().PacketBytes;
  return record;
}

bool PackingWasCutOff(const ShortString<8>& bbsId) {
  const TakenRecord record = ReadTakenRecord(bbsId);
  if (!record.Packing) return false;
  const DoorFiles files(bbsId.View());
  SearchRec rec;
  if (!SearchFound(FindFirst(files.Packet, AttrAnyFile, rec), DoorDirectory) || rec.Size != *record.Packing ||
      Exists(files.Archive) || ArchiverTemporaryLeft(bbsId.Str()))
    return false;
  // The run puts its deletions in VXPOST on the disk before the archiver
  // starts: a source still there as it was taken (the very file, not a
  // copy, which may have come since) says that the archiver never ran.
  // Only a line whose message the run kept counts: one whose source could
  // not be deleted had its message cut back out, and a later line starts
  // before that message's end.
  const std::vector<TakenReply>& lines = record.Lines;
  std::uint64_t leastLater = UINT64_MAX;
  for (std::size_t i = lines.size(); i-- > 1;) {
    leastLater = std::min(leastLater, lines[i].PacketBytes);
    const TakenReply& t = lines[i - 1];
    if (!IsFrom(t) && leastLater >= lines[i].PacketBytes && SourceUnchanged(t)) return false;
  }
  return true;
}

void DropPackingMark(const ShortString<8>& bbsId) {
  if (!ReadTakenRecord(bbsId).Packing) return;
  const std::string path = RecordPath(bbsId);
  CheckIo(Machine().Delete(path), path);
  FlushDoorDirectory(path);
}
