#pragma once
// How the text of a message becomes its text records, for the conversion
// that writes them and for the settle and the listing that must agree with
// it: each line is followed by the line-end byte, and the stream of them
// is cut into records, the last one filled after the text.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/Utf8.h"
#include "export/packet/ReplyPacketFormat.h"
#include "platform/DosFiles.h"

// The bytes one line adds to the text stream.
inline std::uint64_t StreamBytesOfLine(std::size_t lineLength) { return lineLength + 1u; }

// Adds a line to a text stream as the text records carry it.
inline void AppendLineToStream(std::string& stream, std::string_view line, std::uint8_t lineEnd = LineEndByte) {
  stream.append(line);
  stream += static_cast<char>(lineEnd);
}

// Which byte ends the lines of a message, seen line by line as they are
// written: LF when every line is valid UTF-8 and one holds the byte 0xE3
// (then never a line end, always a character's first byte), else 0xE3.
class LineEndChoice {
 public:
  void See(std::string_view line) {
    // Once a line is not UTF-8 the choice is made, and a line of ASCII alone
    // (most lines) is UTF-8 without the byte 0xE3: neither needs a closer look.
    if (!valid_ || AsciiPrefixLength(line) == line.size()) return;
    valid_ = IsValidUtf8(line);
    holdsLineEndByte_ = holdsLineEndByte_ || line.find(static_cast<char>(LineEndByte)) != std::string_view::npos;
  }
  bool LineFeeds() const { return valid_ && holdsLineEndByte_; }
  std::uint8_t Byte() const { return LineFeeds() ? LineFeedByte : LineEndByte; }

 private:
  bool valid_ = true;
  bool holdsLineEndByte_ = false;
};

// The records of a message whose text stream is this long: its header
// record and its text records.
inline std::uint64_t MessageRecordsFor(std::uint64_t streamBytes) {
  return 1 + (streamBytes + RecordSize - 1) / RecordSize;
}

// Cuts the text stream into text records as the lines come, handing each
// record to `full` as soon as a byte comes that does not fit it.
class TextRecordEncoder {
 public:
  explicit TextRecordEncoder(std::uint8_t lineEnd = LineEndByte) : lineEnd_(lineEnd) {}

  template <class Full>
  void AddLine(std::string_view line, Full&& full) {
    Add(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), full);
    Add(&lineEnd_, 1, full);
  }

  // Hands out the last record, filled after the text, when there is one.
  // Only this record is filled: every other one is handed out full.
  template <class Full>
  void Finish(Full&& full) {
    if (used_ > 0) {
      std::memset(record_.data() + used_, TextFillByte, RecordSize - used_);
      full(record_);
    }
    used_ = 0;
  }

 private:
  template <class Full>
  void Add(const std::uint8_t* piece, std::size_t length, Full& full) {
    while (length > RecordSize - used_) {
      const std::size_t room = RecordSize - used_;
      std::memcpy(record_.data() + used_, piece, room);
      piece += room;
      length -= room;
      full(record_);
      used_ = 0;
    }
    std::memcpy(record_.data() + used_, piece, length);
    used_ += length;
  }

  std::uint8_t lineEnd_;
  Record record_{};
  std::size_t used_ = 0;
};
