#pragma once
// Files of 128-byte records and text files, as the program's modules use
// them.  Every operation is checked: a failure raises the run-time error
// with the operation's code, located at the caller.
#include <array>
#include <cstdint>
#include <source_location>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/ShortString.h"

using Here = std::source_location;

// Access and sharing byte for opening an existing record file.
// 2 = read/write at start; 66 = read/write, deny none.
extern std::uint8_t OpenMode;

constexpr std::size_t RecordSize = 128;
using Record = std::array<std::uint8_t, RecordSize>;

// A file still open when its RecordFile or TextFile ends is closed then,
// unchecked: only a failure leaves one open, and that failure is the one
// the run reports.  Neither can be copied, so that one handle has one owner.
struct RecordFile {
  ShortString<79> Path;
  FileHandle Handle = -1;
  bool IsOpen = false;
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  // The open file, if any, goes with the move; the one moved from is left
  // closed.
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
};

void AssignFile(RecordFile& f, std::string_view path);
void ResetFile(RecordFile& f, Here where = Here::current());    // open existing, OpenMode
// ResetFile, but false when there is no such file rather than an error.
bool ResetFileIfThere(RecordFile& f, Here where = Here::current());
void RewriteFile(RecordFile& f, Here where = Here::current());  // create or truncate
// Creates a file that is not there yet: a name already taken, be it by a
// link, fails, so that nothing is ever written where the name points.
void CreateNewFile(RecordFile& f, Here where = Here::current());
std::uint32_t FileSizeInRecords(RecordFile& f, Here where = Here::current());
std::uint64_t FileSizeInBytes(RecordFile& f, Here where = Here::current());
// The whole records in a size in bytes (bytes div 128).
std::uint32_t WholeRecords(std::uint64_t bytes, Here where = Here::current());
void SeekRecord(RecordFile& f, std::uint32_t record, Here where = Here::current());
void WriteRecord(RecordFile& f, const Record& r, Here where = Here::current());
// Writes `count` records that follow each other in `records` from record
// number `record` on, in one write; the file position is not to be relied
// on afterwards.
void WriteRecordsAt(RecordFile& f, std::uint32_t record, const std::uint8_t* records, std::size_t count,
                    Here where = Here::current());
// Reads record `record` into r; false when the file ends before it is whole
// (r then holds the bytes there were, the rest 0x00).  The file position
// is not to be relied on afterwards.
bool ReadRecordAt(RecordFile& f, std::uint32_t record, Record& r, Here where = Here::current());
// Reads a file's records a window of many at a time, for a walk that goes
// forward through them (a packet's headers): one read serves every record
// the window holds.  What Read answers is what ReadRecordAt would.
class RecordWindow {
 public:
  explicit RecordWindow(RecordFile& f) : File(f) {}
  bool Read(std::uint32_t record, Record& r, Here where = Here::current());

 private:
  static constexpr std::size_t WindowRecords = 512;  // 64 KiB
  RecordFile& File;
  std::vector<std::uint8_t> Bytes;  // as read from record First on
  std::uint32_t First = 0;
};

void TruncateFile(RecordFile& f, std::uint64_t bytes, Here where = Here::current());
void SyncFile(RecordFile& f, Here where = Here::current());
void CloseFile(RecordFile& f, Here where = Here::current());

constexpr std::uint8_t CtrlZ = 0x1A;

struct TextFile {
  ShortString<79> Path;
  FileHandle Handle = -1;
  bool IsOpen = false;
  bool AtPhysicalEnd = false;             // the handle has no more bytes
  std::uint32_t BufPos = 0, BufLen = 0;
  std::array<char, 16384> Buf;
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
};

void AssignText(TextFile& f, std::string_view path);
void ResetText(TextFile& f, Here where = Here::current());  // open for reading
// EofText and SkipLineEnd run once a line in every line loop, and most
// times the buffer holds the answer: they look there in line and call the
// full forms, which check the file is open and fill the buffer, only when
// it does not.
namespace text_file_detail {
bool EofTextFilling(TextFile& f, Here where);
bool SkipLineEndFilling(TextFile& f, Here where);
}  // namespace text_file_detail

// True at the end of the data or when Ctrl-Z comes next.
inline bool EofText(TextFile& f, Here where = Here::current()) {
  if (f.IsOpen && f.BufPos < f.BufLen) return static_cast<std::uint8_t>(f.Buf[f.BufPos]) == CtrlZ;
  return text_file_detail::EofTextFilling(f, where);
}
// Lines end at CR LF, at a lone CR and at a lone LF, so that files written
// on DOS and on Linux (and a mix of both) read alike.
// True when the next byte is CR, LF, Ctrl-Z or the end of the data.
bool EolnText(TextFile& f, Here where = Here::current());
// Reads at most max characters, stopping before CR, LF or Ctrl-Z; the rest
// of the line stays unread.  Returns how many were stored into dst.
std::size_t ReadChars(TextFile& f, char* dst, std::size_t max, Here where = Here::current());
// Skips past the next line end (CR LF, CR or LF); never past Ctrl-Z.
void SkipLine(TextFile& f, Here where = Here::current());
// Skips past the line end that comes next, when one does: true then, and
// where EolnText is true (SkipLine skipping nothing else); false, skipping
// nothing, when a character comes next.
inline bool SkipLineEnd(TextFile& f, Here where = Here::current()) {
  // Two unread bytes settle it: a CR is followed by its LF or is alone.
  if (!f.IsOpen || f.BufLen - f.BufPos < 2) return text_file_detail::SkipLineEndFilling(f, where);
  switch (f.Buf[f.BufPos]) {
    case '\r': f.BufPos += f.Buf[f.BufPos + 1] == '\n' ? 2 : 1; return true;
    case '\n': ++f.BufPos; return true;
    case static_cast<char>(CtrlZ): return true;
    default: return false;
  }
}
// Skips bytes 0..32 (line ends too), then reads the run of bytes above 32
// as a signed 32-bit decimal (or $hex) number; an empty run gives 0, any
// other run is run-time error 106.  The rest of the line stays unread.
std::int32_t ReadNumber(TextFile& f, Here where = Here::current());
void CloseText(TextFile& f, Here where = Here::current());
// Goes back to the first byte of the open file, to read it again through
// the same handle (so that it is the same file).
void RewindText(TextFile& f, Here where = Here::current());

// Reads the current line into s (at most N characters written over its
// first positions, the tail of s kept), then skips the rest of the line.
template <std::size_t N>
void ReadLine(TextFile& f, ShortString<N>& s, Here where = Here::current()) {
  std::size_t n = ReadChars(f, s.Chars, N, where);
  s.Len = static_cast<std::uint8_t>(n);
  SkipLine(f, where);
}
// Reads at most N characters of the current line into s and leaves the
// rest of the line unread.
template <std::size_t N>
void ReadPart(TextFile& f, ShortString<N>& s, Here where = Here::current()) {
  std::size_t n = ReadChars(f, s.Chars, N, where);
  s.Len = static_cast<std::uint8_t>(n);
}
