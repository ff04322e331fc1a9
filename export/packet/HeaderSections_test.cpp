#include "export/packet/HeaderSections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export/packet/ConvertMessage.h"
#include "export/packet/PacketRecovery.h"
#include "export/testing/PacketFixture.h"
#include "platform/testing/FakePlatform.h"

using namespace packet_fixture;

namespace {

const std::string Long = "Re: the new file area rules and the upload ratio question";  // 58 bytes
const std::string Kana = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";  // こんにちは

Record RecordOf(const std::string& bytes) {
  Record r{};
  std::memcpy(r.data(), bytes.data(), r.size());
  return r;
}

std::string Source(const std::string& to, const std::string& subject, const std::string& text) {
  return ":::HEADER:::\r\n" + to + "\r\nMe\r\n" + subject + "\r\n12-24-26\r\n10:00\r\n7\r\n" + text;
}

struct Door {
  FakePlatform Fake;
  ScopedPlatform Use{&Fake};
  Door() { Fake.AddDirectory("VXPOST"); }
  // Converts a reply into the packet, as a run does.
  void Take(const std::string& name, const std::string& source) {
    Fake.AddFile("VXPOST\\" + name, source);
    ShortString<79> path = "VXPOST\\";
    path += name;
    ConvertMessage(path, 0, "", "", "", "MYBBS");
  }
  std::vector<StoredSection> Sections() const { return ReadSections(Fake.FileBytes("MYBBS.HDR")); }
};

}  // namespace

TEST(HeaderSections, ASectionReadsBackAndAPowerCutKeepsTheWholeOnesOnly) {
  const std::vector<HeaderSection> written = {
      {0x80, "JOHN DOE OF THE NORTHERN BRANCH", Long, false}, {0x180, "ALL", Kana, true}, {0x1000, "", "", false}};
  std::string file;
  for (const HeaderSection& s : written) file += SectionText(s);
  EXPECT_EQ(SectionText(written[0]),
            "[80]\r\nTo: JOHN DOE OF THE NORTHERN BRANCH\r\nSubject: " + Long + "\r\n\r\n");
  EXPECT_EQ(SectionText(written[1]), "[180]\r\nTo: ALL\r\nSubject: " + Kana + "\r\nUtf8: true\r\n\r\n");
  const std::vector<StoredSection> read = ReadSections(file);
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].Section.At, written[i].At);
    EXPECT_EQ(read[i].Section.To, written[i].To);
    EXPECT_EQ(read[i].Section.Subject, written[i].Subject);
    EXPECT_EQ(read[i].Section.LineFeeds, written[i].LineFeeds);
  }
  // Cut short anywhere, the file reads as the sections that are whole.
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    std::size_t whole = 0;
    while (whole < read.size() && read[whole].End <= cut) ++whole;
    EXPECT_EQ(ReadSections(std::string_view(file).substr(0, cut)).size(), whole) << cut;
  }
  // Out of order or not hexadecimal as written, nothing after is trusted.
  EXPECT_EQ(ReadSections(SectionText(written[1]) + SectionText(written[0])).size(), 1u);
  EXPECT_EQ(ReadSections("[080]\r\nTo: A\r\nSubject: B\r\n").size(), 0u);
  EXPECT_EQ(ReadSections("[8G]\r\nTo: A\r\nSubject: B\r\n").size(), 0u);
}

TEST(HeaderSections, WhatNeedsTheFileAndWhatDescribesAHeader) {
  struct Case {
    const char* Name;
    HeaderSection Section;
    bool Needs;
  } cases[] = {
      {"short fields", {0x80, "JOHN DOE", "Hello", false}, false},
      {"25 bytes each", {0x80, std::string(25, 'T'), std::string(25, 's'), false}, false},
      {"a long addressee", {0x80, std::string(26, 'T'), "Hello", false}, true},
      {"a long subject", {0x80, "ALL", Long, false}, true},
      {"lines that end with LF", {0x80, "ALL", "Hello", true}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(NeedsSection(c.Section), c.Needs) << c.Name;

  HeaderBytes h;
  h.Conference = 7;
  h.To = "JOHN DOE OF THE NORTHERN ";
  h.Subject = Long.substr(0, 25);
  const Record header = RecordOf(HeaderRecord(h));
  EXPECT_TRUE(Describes({0x80, "JOHN DOE OF THE NORTHERN BRANCH", Long, false}, header));
  EXPECT_FALSE(Describes({0x80, "JOHN DOE OF THE NORTHERN BRANCH", "Another subject", false}, header));
  // A UTF-8 subject is cut before the character that would not fit.
  const std::string kana8 = Kana + Kana.substr(0, 9);  // 24 bytes of kana, then more
  h.Subject = Kana + Kana.substr(0, 9);
  EXPECT_TRUE(Describes({0x80, h.To, kana8 + Kana, false}, RecordOf(HeaderRecord(h))));
}

TEST(HeaderSections, TheLineEndsOfAMessageAreToldFromItsText) {
  HeaderBytes h;
  h.Blocks = 2;
  const Record header = RecordOf(HeaderRecord(h));
  auto text = [](std::string stream, char fill) { return stream + std::string(128 - stream.size(), fill); };
  struct Case {
    const char* Name;
    std::string Records;
    bool LineFeeds;
  } cases[] = {
      {"kana ended with LF", text(Kana + "\n" + Kana + "\n", ' '), true},
      {"kana ended with 0xE3", text(Kana + "\xE3", ' '), false},
      {"plain text ended with 0xE3", text("Hello\xE3", ' '), false},
      {"plain text ended with 0xE3, an earlier version's fill", text("Hello\xE3", '\0'), false},
      {"UTF-8 without the byte 0xE3", text("caf\xC3\xA9\xE3", ' '), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SectionFromMessage(0x80, header, c.Records).LineFeeds, c.LineFeeds) << c.Name;
}

TEST(HeaderSections, TheFileIsMadeOnlyWhenNeededAndThenHoldsEveryMessage) {
  Door door;
  door.Take("A.MSG", Source("All", "Short", "Hello\r\n"));
  EXPECT_FALSE(door.Fake.HasFile("MYBBS.HDR"));
  door.Take("B.MSG", Source("John Doe of the Northern Branch", Long, "Hello\r\n"));
  door.Take("C.MSG", Source("All", "Short again", "Hello\r\n"));
  // The first message was written before the file: it got its section
  // from its header when the file was made, and a settle changes nothing.
  const std::string made = door.Fake.FileBytes("MYBBS.HDR");
  SettleSections("MYBBS.HDR", "MYBBS.MSG");
  EXPECT_EQ(door.Fake.FileBytes("MYBBS.HDR"), made);
  const std::vector<StoredSection> s = door.Sections();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].Section.At, 0x80u);
  EXPECT_EQ(s[0].Section.Subject, "Short");
  EXPECT_EQ(s[1].Section.At, 0x180u);
  EXPECT_EQ(s[1].Section.To, "JOHN DOE OF THE NORTHERN BRANCH");
  EXPECT_EQ(s[1].Section.Subject, Long);
  EXPECT_EQ(s[2].Section.At, 0x280u);
}

TEST(HeaderSections, ACutTakesTheSectionsWithItsMessages) {
  Door door;
  door.Take("A.MSG", Source("All", Long, "Hello\r\n"));
  door.Take("B.MSG", Source("All", Long + " too", "Hello\r\n"));
  CutPacketBack("MYBBS.MSG", 0x180);
  ASSERT_EQ(door.Sections().size(), 1u);
  // A new message where the cut one was gets its own section, not the old.
  door.Take("C.MSG", Source("All", "Re: the new file area rules and a third", "Hello\r\n"));
  ASSERT_EQ(door.Sections().size(), 2u);
  EXPECT_EQ(door.Sections()[1].Section.Subject, "Re: the new file area rules and a third");
  // What stays needs no file: it goes.
  door.Take("D.MSG", Source("All", "Short", "Hello\r\n"));
  TruncatePacket("MYBBS.MSG", 0);
  EXPECT_FALSE(door.Fake.HasFile("MYBBS.HDR"));
}

TEST(HeaderSections, ASettleMakesAgainWhatACrashTookAndDropsWhatNoMessageHas) {
  struct Case {
    const char* Name;
    // What the crash did to the file of two sections.
    std::function<std::string(const std::string&)> Crash;
  } cases[] = {
      {"the second section cut short", [](const std::string& f) { return f.substr(0, f.size() - 5); }},
      {"the second section lost", [](const std::string& f) { return f.substr(0, ReadSections(f)[1].Begin); }},
      {"zeros for the second", [](const std::string& f) {
         const std::size_t at = ReadSections(f)[1].Begin;
         return f.substr(0, at) + std::string(f.size() - at, '\0');
       }},
      {"a section of a message cut since", [](const std::string& f) { return f + SectionText({0x1000, "X", "Y"}); }},
      // Read only as far as the packet's sections can reach.
      {"a mebibyte of other bytes after them", [](const std::string& f) { return f + std::string(1 << 20, 'x'); }},
      {"a section of another message at its place", [](const std::string& f) {
         return f.substr(0, ReadSections(f)[1].Begin) + SectionText({0x180, "ALL", "Another subject"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Door door;
    door.Take("A.MSG", Source("All", Long, "Hello\r\n"));
    door.Take("B.MSG", Source("All", "Short", Kana + "\r\n"));
    const std::string good = door.Fake.FileBytes("MYBBS.HDR");
    door.Fake.AddFile("MYBBS.HDR", c.Crash(good));
    SettleSections("MYBBS.HDR", "MYBBS.MSG");
    EXPECT_EQ(door.Fake.FileBytes("MYBBS.HDR"), good);
  }
  Door door;
  door.Fake.AddFile("MYBBS.HDR", SectionText({0x80, "ALL", Long}));
  SettleSections("MYBBS.HDR", "MYBBS.MSG");
  EXPECT_FALSE(door.Fake.HasFile("MYBBS.HDR")) << "a headers file without a packet";
}


// A header of a packet from elsewhere may hold CR or LF in a field: its
// section from the header keeps to its own lines, and still describes it.
TEST(HeaderSections, AFieldWithALineEndInItKeepsToItsLine) {
  HeaderBytes h;
  h.To = "X\r\n[180]\r\nTo: FORGED";
  const Record header = RecordOf(HeaderRecord(h));
  const HeaderSection s = SectionFromMessage(0x80, header, "");
  const std::vector<StoredSection> read = ReadSections(SectionText(s));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Section.To, "X  [180]  To: FORGED");
  EXPECT_TRUE(Describes(read[0].Section, header));
}
