#pragma once
// For tests and the fuzzer: reads a reply message file the way a BBS
// importer does, from record 0 along the block counts to the end, and
// checks every byte a well-formed packet can hold on the way.  Header-only,
// independent of the writer's code apart from the field table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Utf8.h"
#include "export/packet/ReplyPacketFormat.h"
#include "platform/DosFiles.h"  // RecordSize

namespace packet_walk {

struct WalkedMessage {
  std::string Header;              // the 128 bytes of the header record
  std::uint16_t Conference = 0;
  std::uint32_t Blocks = 0;
  std::vector<std::string> Lines;  // the text lines without their line ends
};

struct PacketWalk {
  bool Ok = false;
  std::string Fault;               // what is wrong, and where; empty when Ok
  std::vector<WalkedMessage> Messages;
};

namespace detail {

inline bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A decimal number without leading zeros from the field's start, then only
// blanks.  Sets *value; false when the field is not of that form.
inline bool DecimalField(std::string_view r, HeaderField f, std::size_t maxDigits, std::uint32_t* value) {
  std::string_view field = r.substr(f.Offset, f.Width);
  std::size_t digits = 0;
  std::uint32_t v = 0;
  while (digits < field.size() && IsDigit(static_cast<std::uint8_t>(field[digits]))) {
    v = v * 10 + static_cast<std::uint32_t>(field[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits > maxDigits || (digits > 1 && field[0] == '0')) return false;
  for (std::size_t i = digits; i < field.size(); ++i)
    if (field[i] != ' ') return false;
  *value = v;
  return true;
}

inline bool AllOf(std::string_view r, HeaderField f, char c) {
  for (char b : r.substr(f.Offset, f.Width))
    if (b != c) return false;
  return true;
}

// No line end and no end-of-text byte: a header text comes from one line.
inline bool OneLineText(std::string_view r, HeaderField f) {
  for (char b : r.substr(f.Offset, f.Width))
    if (b == '\r' || b == '\n' || b == '\x1a') return false;
  return true;
}

inline bool NoLowerCase(std::string_view r, HeaderField f) {
  for (char b : r.substr(f.Offset, f.Width))
    if (b >= 'a' && b <= 'z') return false;
  return true;
}

// Empty when the header record is well formed, else what is wrong with it.
inline std::string HeaderFault(std::string_view r, WalkedMessage* m) {
  std::uint32_t conference = 0;
  if (!DecimalField(r, HeaderConferenceText, 5, &conference) || conference > 65535)
    return "conference number text is malformed";
  const auto status = static_cast<std::uint8_t>(r[HeaderStatus.Offset]);
  if (status != PublicStatus && status != PrivateStatus) return "status byte is neither ' ' nor '*'";
  if (conference == EMailConference && status != PrivateStatus) return "e-mail (conference 0) is not private";
  const auto word = static_cast<std::uint32_t>(static_cast<std::uint8_t>(r[HeaderConferenceWord.Offset]) |
                                               static_cast<std::uint8_t>(r[HeaderConferenceWord.Offset + 1]) << 8);
  if (word != conference) return "conference word differs from its text";
  for (HeaderField f : {HeaderDate, HeaderTime, HeaderTo, HeaderFrom, HeaderSubject})
    if (!OneLineText(r, f)) return "a header text holds CR, LF or Ctrl-Z";
  if (!NoLowerCase(r, HeaderTo) || !NoLowerCase(r, HeaderFrom)) return "a name is not in upper case";
  if (!AllOf(r, HeaderPassword, ' ')) return "password field is not blank";
  if (!AllOf(r, HeaderReference, '\0')) return "reference field is not 0x00";
  std::uint32_t blocks = 0;
  if (!DecimalField(r, HeaderBlockCount, 6, &blocks) || blocks == 0) return "block count is malformed";
  if (static_cast<std::uint8_t>(r[HeaderActiveFlag.Offset]) != ActiveFlagWritten) return "active flag is not 'a'";
  if (!AllOf(r, HeaderTail, '\0')) return "tail bytes are not 0x00";
  m->Header = std::string(r.substr(0, RecordSize));
  m->Conference = static_cast<std::uint16_t>(conference);
  m->Blocks = blocks;
  return {};
}

// Empty when the text records are one stream of lines, each ended by 0xE3,
// filled up with blanks within the last record only; the lines go to m.
// The text of a message: lines ended by 0xE3, or, in a text of UTF-8 that
// holds the byte 0xE3, by LF; then blanks to the end of the record.
inline std::string TextFault(std::string_view text, WalkedMessage* m) {
  if (text.empty()) return {};
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == static_cast<char>(TextFillByte)) --end;
  if (text.size() - end >= RecordSize) return "a text record holds only fill";
  const bool lineFeeds = end > 0 && text[end - 1] == '\n';
  if (lineFeeds) {
    if (!IsValidUtf8(text.substr(0, end))) return "a text whose lines end with LF is not valid UTF-8";
    if (text.substr(0, end).find(static_cast<char>(LineEndByte)) == std::string_view::npos)
      return "a text whose lines end with LF holds no 0xE3";
  } else if (end == 0 || static_cast<std::uint8_t>(text[end - 1]) != LineEndByte) {
    return "the text is not filled with blanks after its last 0xE3";
  }
  const char lineEnd = lineFeeds ? '\n' : static_cast<char>(LineEndByte);
  std::size_t start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    char c = text[i];
    if (c == '\r' || (c == '\n' && !lineFeeds) || c == '\x1a') return "the text holds CR, LF or Ctrl-Z";
    if (c == lineEnd) {
      if (i - start > 255) return "a line is longer than 255 bytes";
      m->Lines.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return {};
}

}  // namespace detail

// Record 0 of a packet: the BBS ID, then blanks.
inline std::string BbsIdRecordOf(std::string_view bbsId) {
  std::string r(bbsId);
  r.resize(RecordSize, ' ');
  return r;
}

// Walks the whole packet: record 0 the BBS ID and blanks, then messages
// whose block counts end exactly at the end of the file.
inline PacketWalk WalkPacket(std::string_view bytes, std::string_view bbsId) {
  PacketWalk w;
  auto fail = [&](std::size_t record, const std::string& what) {
    w.Ok = false;
    w.Fault = "record " + std::to_string(record) + ": " + what;
    return w;
  };
  if (bytes.size() % RecordSize != 0) return fail(bytes.size() / RecordSize, "the file is no whole number of records");
  const std::size_t records = bytes.size() / RecordSize;
  if (records == 0) return fail(0, "no BBS ID record");
  if (bytes.substr(0, RecordSize) != BbsIdRecordOf(bbsId)) return fail(0, "not the BBS ID record of " + std::string(bbsId));
  std::size_t at = 1;
  while (at < records) {
    WalkedMessage m;
    if (std::string f = detail::HeaderFault(bytes.substr(at * RecordSize, RecordSize), &m); !f.empty())
      return fail(at, f);
    if (m.Blocks > records - at) return fail(at, "the message runs past the end of the file");
    std::string_view text = bytes.substr((at + 1) * RecordSize, (m.Blocks - 1) * RecordSize);
    if (std::string f = detail::TextFault(text, &m); !f.empty()) return fail(at, f);
    at += m.Blocks;
    w.Messages.push_back(std::move(m));
  }
  w.Ok = true;
  return w;
}

// The lines of message text that a source without header block, in lines
// of fewer than 256 bytes ended by CR LF, CR or LF and no Ctrl-Z, becomes.
inline std::vector<std::string> SourceLines(std::string_view source) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < source.size()) {
    std::size_t end = source.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = source.size();
    lines.emplace_back(source.substr(start, end - start));
    start = end + 1;
    if (end < source.size() && source[end] == '\r' && start < source.size() && source[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace packet_walk
