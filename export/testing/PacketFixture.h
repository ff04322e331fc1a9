#pragma once
// Shared by the conversion tests: the expected bytes of reply packet
// records, built field by field from the record layout as a reader of the
// packet sees it, and a comparison that names the first differing byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/testing/FakePlatform.h"

namespace packet_fixture {

inline std::string Blanks(std::size_t n) { return std::string(n, ' '); }
inline std::string Zeros(std::size_t n) { return std::string(n, '\0'); }
inline std::string Left(const std::string& s, std::size_t width) { return s + Blanks(width - s.size()); }

// Record 0 of a new packet.
inline std::string BbsIdRecord(const std::string& id) { return Left(id, 128); }

// What the header of one message holds; the texts as they must appear.
struct HeaderBytes {
  unsigned Conference = 0;
  std::string Date = "03-05-94";  // the fake clock's date
  std::string Time = "14:07";     // and time
  std::string To, From, Subject;
  unsigned Blocks = 1;
  bool Private = false;  // marked private whatever the conference
};

inline std::string HeaderRecord(const HeaderBytes& h) {
  // E-mail (conference 0) is private, a conference reply public.
  std::string r = h.Private || h.Conference == 0 ? "*" : " ";
  r += Left(std::to_string(h.Conference), 7);
  r += h.Date + h.Time;
  r += Left(h.To, 25) + Left(h.From, 25) + Left(h.Subject, 25);
  r += Blanks(12) + Zeros(8);
  r += Left(std::to_string(h.Blocks), 6);
  r += 'a';
  r += static_cast<char>(h.Conference & 0xFF);
  r += static_cast<char>(h.Conference >> 8);
  r += Zeros(3);
  return r;
}

// The text records of a message: each line and 0xE3, run together and
// filled up to a whole record with blanks (with `fill`, for a packet of an
// earlier version).
inline std::string TextRecords(const std::vector<std::string>& lines, char fill = ' ') {
  std::string stream;
  for (const std::string& l : lines) stream += l + '\xE3';
  if (stream.size() % 128) stream += std::string(128 - stream.size() % 128, fill);
  return stream;
}

// A whole message; the header's block count must agree with its text.
inline std::string Message(HeaderBytes h, const std::vector<std::string>& lines) {
  std::string text = TextRecords(lines);
  EXPECT_EQ(h.Blocks, 1 + text.size() / 128) << "the expected block count does not fit the text";
  return HeaderRecord(h) + text;
}

inline std::string Bytes(const std::string& s) {
  std::string out;
  char hex[4];
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) out += static_cast<char>(c);
    else {
      std::snprintf(hex, sizeof hex, "\\%02X", c);
      out += hex;
    }
  }
  return out;
}

// Equal byte for byte; otherwise names the record and byte of the first difference.
inline ::testing::AssertionResult SamePacket(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  std::size_t from = i - i % 128;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << "; first difference in record " << i / 128
         << " at byte " << i % 128 << "\n  actual:   " << Bytes(actual.substr(from, 128))
         << "\n  expected: " << Bytes(expected.substr(from, 128));
}

}  // namespace packet_fixture
