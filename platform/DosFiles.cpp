#include "platform/DosFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"

std::uint8_t OpenMode = 2;

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

void RequireOpen(bool isOpen, Here where) {
  if (!isOpen) RaiseRunTimeError(RtFileNotOpen, where);
}

// The access bits of OpenMode: 0 reads only, 1 and 2 write as well.  The
// sharing bits have no meaning on Linux, where nothing is locked.
FileAccess AccessOfOpenMode() { return (OpenMode & 0x07) == 0 ? FileAccess::Read : FileAccess::ReadWrite; }

// Makes sure the buffer holds at least one unread byte unless the data has
// ended; answers false at the physical end.
bool FillText(TextFile& f, Here where) {
  if (f.BufPos < f.BufLen) return true;
  if (f.AtPhysicalEnd) return false;
  std::size_t got = 0;
  CheckIo(Machine().Read(f.Handle, f.Buf.data(), f.Buf.size(), &got), where);
  f.BufPos = 0;
  f.BufLen = static_cast<std::uint32_t>(got);
  // The platform fills the whole request unless the file ends first, so a
  // short read has met the end and there is no need to ask again.
  if (got < f.Buf.size()) f.AtPhysicalEnd = true;
  return got != 0;
}

// The next byte, or -1 at the physical end; not consumed.
int PeekText(TextFile& f, Here where) {
  if (!FillText(f, where)) return -1;
  return static_cast<unsigned char>(f.Buf[f.BufPos]);
}

// Converts one token of ReadNumber; false when it is no number in range.
bool ParseNumber(const char* text, std::size_t len, std::int32_t* value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i < len && text[i] == '$') {
    ++i;
    if (i == len) return false;
    std::uint64_t v = 0;
    for (; i < len; ++i) {
      char c = text[i];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else return false;
      v = v * 16 + static_cast<std::uint64_t>(digit);
      if (v > 0xFFFFFFFFu) return false;
    }
    // A hexadecimal number gives the 32 bits as they stand: $FFFFFFFF is -1.
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    if (negative) bits = 0u - bits;
    *value = static_cast<std::int32_t>(bits);
    return true;
  }
  if (i == len) return false;
  // Accumulated as a magnitude so that -2147483648 fits.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t v = 0;
  for (; i < len; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > limit) return false;
  }
  *value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v)) : static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

// --- Files of 128-byte records ---------------------------------------------

RecordFile::~RecordFile() {
  if (IsOpen) (void)Machine().Close(Handle);
}

RecordFile::RecordFile(RecordFile&& other) noexcept : Path(other.Path), Handle(other.Handle), IsOpen(other.IsOpen) {
  other.Handle = -1;
  other.IsOpen = false;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this == &other) return *this;
  if (IsOpen) (void)Machine().Close(Handle);
  Path = other.Path;
  Handle = other.Handle;
  IsOpen = other.IsOpen;
  other.Handle = -1;
  other.IsOpen = false;
  return *this;
}

void AssignFile(RecordFile& f, std::string_view path) {
  if (f.IsOpen) (void)Machine().Close(f.Handle);
  f.Path = path;
  f.Handle = -1;
  f.IsOpen = false;
}

void ResetFile(RecordFile& f, Here where) {
  if (f.IsOpen) {
    (void)Machine().Close(f.Handle);
    f.IsOpen = false;
  }
  FileHandle h = -1;
  CheckIo(Machine().Open(f.Path.Str(), AccessOfOpenMode(), &h), where);
  f.Handle = h;
  f.IsOpen = true;
}

bool ResetFileIfThere(RecordFile& f, Here where) {
  if (f.IsOpen) {
    (void)Machine().Close(f.Handle);
    f.IsOpen = false;
  }
  FileHandle h = -1;
  const int rc = Machine().Open(f.Path.Str(), AccessOfOpenMode(), &h);
  if (rc == DosFileNotFound) return false;
  CheckIo(rc, where);
  f.Handle = h;
  f.IsOpen = true;
  return true;
}

namespace {

void CreateFile(RecordFile& f, FileAccess access, Here where) {
  if (f.IsOpen) {
    (void)Machine().Close(f.Handle);
    f.IsOpen = false;
  }
  FileHandle h = -1;
  CheckIo(Machine().Open(f.Path.Str(), access, &h), where);
  f.Handle = h;
  f.IsOpen = true;
}

}  // namespace

void RewriteFile(RecordFile& f, Here where) { CreateFile(f, FileAccess::CreateTruncate, where); }

void CreateNewFile(RecordFile& f, Here where) { CreateFile(f, FileAccess::CreateNew, where); }

std::uint64_t FileSizeInBytes(RecordFile& f, Here where) {
  RequireOpen(f.IsOpen, where);
  std::uint64_t size = 0;
  CheckIo(Machine().Size(f.Handle, &size), where);
  return size;
}

std::uint32_t FileSizeInRecords(RecordFile& f, Here where) { return WholeRecords(FileSizeInBytes(f, where), where); }

std::uint32_t WholeRecords(std::uint64_t bytes, Here where) {
  std::uint64_t records = bytes / RecordSize;
  // A file of more records than a record number can name is beyond any use.
  if (records > std::numeric_limits<std::uint32_t>::max()) RaiseRunTimeError(RtArithmeticOverflow, where);
  return static_cast<std::uint32_t>(records);
}

void SeekRecord(RecordFile& f, std::uint32_t record, Here where) {
  RequireOpen(f.IsOpen, where);
  CheckIo(Machine().Seek(f.Handle, static_cast<std::uint64_t>(record) * RecordSize), where);
}

void WriteRecord(RecordFile& f, const Record& r, Here where) {
  RequireOpen(f.IsOpen, where);
  CheckIo(Machine().Write(f.Handle, r.data(), r.size()), where);
}

void WriteRecordsAt(RecordFile& f, std::uint32_t record, const std::uint8_t* records, std::size_t count, Here where) {
  RequireOpen(f.IsOpen, where);
  CheckIo(Machine().WriteAt(f.Handle, static_cast<std::uint64_t>(record) * RecordSize, records, count * RecordSize),
          where);
}

bool ReadRecordAt(RecordFile& f, std::uint32_t record, Record& r, Here where) {
  RequireOpen(f.IsOpen, where);
  std::size_t got = 0;
  CheckIo(Machine().ReadAt(f.Handle, static_cast<std::uint64_t>(record) * RecordSize, r.data(), r.size(), &got),
          where);
  std::fill(r.begin() + static_cast<std::ptrdiff_t>(got), r.end(), std::uint8_t{0});
  return got == r.size();
}

bool RecordWindow::Read(std::uint32_t record, Record& r, Here where) {
  const auto inWindow = [&] {
    return record >= First && (static_cast<std::uint64_t>(record - First) + 1) * RecordSize <= Bytes.size();
  };
  if (!inWindow()) {
    RequireOpen(File.IsOpen, where);
    Bytes.resize(WindowRecords * RecordSize);
    std::size_t got = 0;
    const int rc = Machine().ReadAt(File.Handle, static_cast<std::uint64_t>(record) * RecordSize, Bytes.data(),
                                    Bytes.size(), &got);
    Bytes.resize(rc == 0 ? got : 0);
    First = record;
    CheckIo(rc, where);
  }
  if (inWindow()) {
    std::copy_n(Bytes.begin() + static_cast<std::ptrdiff_t>(record - First) * RecordSize, RecordSize, r.begin());
    return true;
  }
  // The file ends inside this record: the bytes there are, the rest 0x00.
  const std::size_t there = record == First ? Bytes.size() : 0;
  std::fill(std::copy_n(Bytes.begin(), there, r.begin()), r.end(), std::uint8_t{0});
  return false;
}

void TruncateFile(RecordFile& f, std::uint64_t bytes, Here where) {
  RequireOpen(f.IsOpen, where);
  CheckIo(Machine().Truncate(f.Handle, bytes), where);
}

void SyncFile(RecordFile& f, Here where) {
  RequireOpen(f.IsOpen, where);
  CheckIo(Machine().Sync(f.Handle), where);
}

void CloseFile(RecordFile& f, Here where) {
  RequireOpen(f.IsOpen, where);
  // The file counts as closed even when the close fails: its handle is gone.
  f.IsOpen = false;
  CheckIo(Machine().Close(f.Handle), where);
}

// --- Text files --------------------------------------------------------------

TextFile::~TextFile() {
  if (IsOpen) (void)Machine().Close(Handle);
}

void AssignText(TextFile& f, std::string_view path) {
  if (f.IsOpen) (void)Machine().Close(f.Handle);
  f.Path = path;
  f.Handle = -1;
  f.IsOpen = false;
  f.AtPhysicalEnd = false;
  f.BufPos = f.BufLen = 0;
}

void ResetText(TextFile& f, Here where) {
  if (f.IsOpen) {
    (void)Machine().Close(f.Handle);
    f.IsOpen = false;
  }
  FileHandle h = -1;
  CheckIo(Machine().Open(f.Path.Str(), FileAccess::Read, &h), where);
  f.Handle = h;
  f.IsOpen = true;
  f.AtPhysicalEnd = false;
  f.BufPos = f.BufLen = 0;
}

bool text_file_detail::EofTextFilling(TextFile& f, Here where) {
  RequireOpen(f.IsOpen, where);
  int c = PeekText(f, where);
  return c < 0 || c == CtrlZ;
}

bool EolnText(TextFile& f, Here where) {
  RequireOpen(f.IsOpen, where);
  int c = PeekText(f, where);
  return c < 0 || c == CtrlZ || c == CR || c == LF;
}

std::size_t ReadChars(TextFile& f, char* dst, std::size_t max, Here where) {
  RequireOpen(f.IsOpen, where);
  std::size_t n = 0;
  while (n < max && FillText(f, where)) {
    // Copy the run of ordinary bytes that lies in the buffer in one go; it
    // ends at the first CR, LF or Ctrl-Z, each found with memchr.
    const char* from = f.Buf.data() + f.BufPos;
    std::size_t avail = std::min<std::size_t>(f.BufLen - f.BufPos, max - n);
    std::size_t take = avail;
    for (char stop : {CR, LF, static_cast<char>(CtrlZ)})
      if (const void* at = std::memchr(from, stop, take))
        take = static_cast<std::size_t>(static_cast<const char*>(at) - from);
    std::memcpy(dst + n, from, take);
    n += take;
    f.BufPos += static_cast<std::uint32_t>(take);
    if (take < avail) break;  // stopped before a line end or Ctrl-Z
  }
  return n;
}

bool text_file_detail::SkipLineEndFilling(TextFile& f, Here where) {
  RequireOpen(f.IsOpen, where);
  const int c = PeekText(f, where);
  if (c < 0 || c == CtrlZ) return true;
  if (c != CR && c != LF) return false;
  ++f.BufPos;
  if (c == CR && PeekText(f, where) == LF) ++f.BufPos;
  return true;
}

void SkipLine(TextFile& f, Here where) {
  while (!SkipLineEnd(f, where)) ++f.BufPos;
}

std::int32_t ReadNumber(TextFile& f, Here where) {
  RequireOpen(f.IsOpen, where);
  int c = PeekText(f, where);
  while (c >= 0 && c <= ' ' && c != CtrlZ) {
    ++f.BufPos;
    c = PeekText(f, where);
  }
  char token[32];
  std::size_t len = 0;
  while (len < sizeof token && c > ' ') {
    token[len++] = static_cast<char>(c);
    ++f.BufPos;
    c = PeekText(f, where);
  }
  if (len == 0) return 0;
  std::int32_t value = 0;
  if (!ParseNumber(token, len, &value)) RaiseRunTimeError(RtInvalidNumericFormat, where);
  return value;
}

void CloseText(TextFile& f, Here where) {
  RequireOpen(f.IsOpen, where);
  f.IsOpen = false;
  CheckIo(Machine().Close(f.Handle), where);
}

void RewindText(TextFile& f, Here where) {
  RequireOpen(f.IsOpen, where);
  CheckIo(Machine().Seek(f.Handle, 0), where);
  f.AtPhysicalEnd = false;
  f.BufPos = f.BufLen = 0;
}
