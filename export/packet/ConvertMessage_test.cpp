#include "export/packet/ConvertMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/testing/PacketFixture.h"
#include "platform/DosErrors.h"
#include "platform/DosFiles.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "util/Clock.h"

using namespace packet_fixture;

namespace {

using TextLines = std::vector<std::string>;

const std::string Bbs = BbsIdRecord("MYBBS");

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// A packet of ten records that holds one message of nine.
std::string TenRecordPacket() {
  HeaderBytes h;
  h.Blocks = 9;
  h.Subject = "Earlier";
  return Bbs + Message(h, {Repeat('e', 8 * 128 - 1)});
}

struct ConversionCase {
  const char* Name;
  std::string Source;
  HeaderBytes Header;
  TextLines Lines;
  std::string Existing;            // packet before the call; empty: none
  bool HasExisting = false;
  unsigned Conference = 0;         // the arguments
  std::string To, From, Subject;
};

std::vector<ConversionCase> Cases() {
  std::vector<ConversionCase> cases;
  auto add = [&](const char* name, std::string source, HeaderBytes h, TextLines lines) {
    ConversionCase c;
    c.Name = name;
    c.Source = std::move(source);
    c.Header = std::move(h);
    c.Lines = std::move(lines);
    cases.push_back(std::move(c));
    return &cases.back();
  };
  auto blocks = [](unsigned n) {
    HeaderBytes h;
    h.Blocks = n;
    return h;
  };
  auto header = [](std::string to, std::string from, std::string subject, std::string date, std::string time,
                   unsigned conference, unsigned n) {
    HeaderBytes h;
    h.To = std::move(to);
    h.From = std::move(from);
    h.Subject = std::move(subject);
    h.Date = std::move(date);
    h.Time = std::move(time);
    h.Conference = conference;
    h.Blocks = n;
    return h;
  };
  const std::string head = ":::HEADER:::\r\n";

  add("no header block", "Hello there\r\nSecond line\r\n", blocks(2), {"Hello there", "Second line"});
  add("empty file", "", blocks(1), {});
  add("Ctrl-Z first", "\x1a" "after\r\n", blocks(1), {});
  add("header block alone", head, blocks(2), {""});
  add("header block cut short", head + "john\r\n", header("JOHN", "", "", "03-05-94", "14:07", 0, 2), {""});
  add("marker in lower case", ":::header:::\r\nx\r\n", blocks(2), {":::header:::", "x"});
  add("marker after a blank", " :::HEADER:::\r\n", blocks(2), {" :::HEADER:::"});
  add("marker before a blank", ":::HEADER::: \r\n", blocks(2), {":::HEADER::: "});
  add("marker on line 2", "first\r\n" + head + "a\r\n", blocks(2), {"first", ":::HEADER:::", "a"});
  add("full header block",
      head + "john doe\r\nSysop\r\nlower case subject\r\n12-24-93\r\n09:15\r\n12\r\nBody\r\n",
      header("JOHN DOE", "SYSOP", "lower case subject", "12-24-93", "09:15", 12, 2), {"Body"});
  add("names cut to 25, upper-cased, other bytes kept",
      head + "abcdefghijklmnopqrstuvwxyz0123\r\nx\xe4y{z\r\nSubject Is Longer Than 25 Chars\r\n\r\n\r\n0\r\n",
      header("ABCDEFGHIJKLMNOPQRSTUVWXY", "X\xe4Y{Z", "Subject Is Longer Than 25", "03-05-94", "14:07", 0, 2),
      {""});
  add("short header date and time keep the stamp's tail", head + "a\r\nb\r\nc\r\n12-24\r\n09\r\n1\r\nt\r\n",
      header("A", "B", "c", "12-24-94", "09:07", 1, 2), {"t"});
  add("date and time longer than their stores", head + "\r\n\r\n\r\n01-02-94 Mon\r\n09:15:30\r\n1\r\n",
      header("", "", "", "01-02-94", "09:15", 1, 2), {""});
  add("conference 65535", head + "\r\n\r\n\r\n\r\n\r\n65535\r\n", header("", "", "", "03-05-94", "14:07", 65535, 2),
      {""});
  add("empty conference line, number on the next", head + "a\r\nb\r\nc\r\n\r\n\r\n\r\n12 skipped\r\nfirst\r\n",
      header("A", "B", "c", "03-05-94", "14:07", 12, 2), {"first"});
  add("line of 127 fills the first record", Repeat('x', 127) + "\r\n", blocks(2), {Repeat('x', 127)});
  add("line of 127 then the next record", Repeat('x', 127) + "\r\nnext\r\n", blocks(3), {Repeat('x', 127), "next"});
  add("line of 255", Repeat('x', 255), blocks(3), {Repeat('x', 255)});
  add("line of 300 goes on as the next line", Repeat('y', 300) + "\r\nz\r\n", blocks(4),
      {Repeat('y', 255), Repeat('y', 45), "z"});
  add("line of 600", Repeat('w', 600), blocks(6), {Repeat('w', 255), Repeat('w', 255), Repeat('w', 90)});
  add("line of 200 with 100 bytes in use", Repeat('a', 99) + "\r\n" + Repeat('b', 200) + "\r\n", blocks(4),
      {Repeat('a', 99), Repeat('b', 200)});
  add("Ctrl-Z inside the text", "ab\r\ncd\x1a" "ef\r\ngh\r\n", blocks(2), {"ab", "cd"});
  add("bytes as they stand", "\ttab\x01 \x7f\r\n\r\nlast", blocks(2), {"\ttab\x01 \x7f", "", "last"});
  add("mixed line ends", "a\nb\rc\r\n\n\rd", blocks(2), {"a", "b", "c", "", "", "d"});
  add("header block with LF line ends", ":::HEADER:::\nann\nbo\nhi\n\n\n4\ntext\n",
      header("ANN", "BO", "hi", "03-05-94", "14:07", 4, 2), {"text"});
  add("a later header marker is text", head + "\r\n\r\n\r\n\r\n\r\n0\r\n" + head, blocks(2), {":::HEADER:::"});

  ConversionCase* c = add("existing packet of 10 records", "new\r\n", blocks(2), {"new"});
  c->Existing = TenRecordPacket();
  c = add("existing packet of 10 records and 50 bytes", "new\r\n", blocks(2), {"new"});
  c->Existing = TenRecordPacket() + Repeat('t', 50);
  c = add("existing packet of records that are no headers", "new\r\n", blocks(2), {"new"});
  c->Existing = Bbs + Repeat('Q', 9 * 128);
  c = add("existing empty packet is made anew", "new\r\n", blocks(2), {"new"});
  c->HasExisting = true;
  c = add("existing packet shorter than its BBS ID record is made anew", "new\r\n", blocks(2), {"new"});
  c->Existing = Repeat('M', 50);
  c = add("arguments without header block", "text\r\n", header("AL", "BOB", "Hi there", "03-05-94", "14:07", 7, 2),
          {"text"});
  c->Conference = 7;
  c->To = "al";
  c->From = "Bob";
  c->Subject = "Hi there";
  c = add("header block replaces the arguments", head + "x\r\ny\r\nz\r\n\r\n\r\n3\r\n",
          header("X", "Y", "z", "03-05-94", "14:07", 3, 2), {""});
  c->Conference = 7;
  c->To = "al";
  c->From = "Bob";
  c->Subject = "Hi there";
  return cases;
}

}  // namespace

TEST(ConvertMessage, WritesEveryByteOfTheMessage) {
  for (const ConversionCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("VXPOST\\REPLY.MSG", c.Source);
    bool existing = c.HasExisting || !c.Existing.empty();
    if (existing) fake.AddFile("MYBBS.MSG", c.Existing);
    // An existing packet keeps every whole record; the new header goes
    // over the bytes after the last one.  One without a whole BBS ID
    // record is made anew.
    std::string before = existing && c.Existing.size() >= 128 ? c.Existing.substr(0, c.Existing.size() / 128 * 128) : Bbs;
    ConvertMessage("VXPOST\\REPLY.MSG", static_cast<std::uint16_t>(c.Conference), ShortString<25>(c.To),
                   ShortString<25>(c.From), ShortString<25>(c.Subject), "MYBBS");
    EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"), before + Message(c.Header, c.Lines)));
    EXPECT_EQ(fake.FileBytes("VXPOST\\REPLY.MSG"), c.Source);
    EXPECT_EQ(fake.OpenHandles(), 0u);
    // The run-time settings the conversion changes are put back.
    EXPECT_EQ(DateSeparator, '/');
    EXPECT_EQ(OpenMode, 2);
  }
}

// A reply written with LF line ends gives the same packet as its CR LF twin.
TEST(ConvertMessage, LfLineEndsConvertAsCrLfDo) {
  for (const ConversionCase& c : Cases()) {
    if (c.Source.find("\r\n") == std::string::npos) continue;
    SCOPED_TRACE(c.Name);
    std::string lf = c.Source;
    for (std::size_t at = lf.find("\r\n"); at != std::string::npos; at = lf.find("\r\n", at)) lf.erase(at, 1);
    std::string packets[2];
    for (int i = 0; i < 2; ++i) {
      FakePlatform fake;
      ScopedPlatform use(&fake);
      fake.AddFile("VXPOST\\REPLY.MSG", i == 0 ? c.Source : lf);
      ConvertMessage("VXPOST\\REPLY.MSG", 0, "", "", "", "MYBBS");
      packets[i] = fake.FileBytes("MYBBS.MSG");
    }
    EXPECT_EQ(packets[1], packets[0]);
  }
}

TEST(ConvertMessage, AppendsOneMessageAfterTheOther) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.AddFile("VXPOST\\A.MSG", "first\r\n");
  fake.AddFile("VXPOST\\B.MSG", Repeat('b', 130) + "\r\n");
  fake.AddFile("VXPOST\\C.MSG", ":::HEADER:::\r\nsysop\r\n");
  ConvertMessage("VXPOST\\A.MSG", 0, "", "", "", "MYBBS");
  fake.Clock.Minute = 8;
  ConvertMessage("VXPOST\\B.MSG", 0, "", "", "", "MYBBS");
  ConvertMessage("VXPOST\\C.MSG", 0, "", "", "", "MYBBS");
  HeaderBytes a, b, c;
  a.Blocks = 2;
  b.Blocks = 3;
  b.Time = "14:08";
  c.Blocks = 2;
  c.Time = "14:08";
  c.To = "SYSOP";
  EXPECT_TRUE(SamePacket(fake.FileBytes("MYBBS.MSG"),
                         Bbs + Message(a, {"first"}) + Message(b, {Repeat('b', 130)}) + Message(c, {""})));
}

// A text of UTF-8 that holds the byte 0xE3 (kana) has its lines ended with
// LF, in a message that fits the records gathered for one write and in
// one written a part at a time; its header block is read once more with
// the text, and its date and notes come out as from one reading.
TEST(ConvertMessage, KanaTextHasItsLinesEndedWithLf) {
  const std::string kana = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";
  for (const std::size_t lines : {2u, 200u}) {
    SCOPED_TRACE(lines);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    std::string source = ":::HEADER:::\r\nAll\r\nMe\r\nHi\r\n12-24\r\n25:00\r\n0\r\n", stream;
    for (std::size_t i = 0; i < lines; ++i) {
      const std::string line = "line " + std::to_string(i) + " " + kana;
      source += line + "\r\n";
      stream += line + "\n";
    }
    fake.AddFile("VXPOST\\A.MSG", source);
    std::vector<std::string> notes;
    ConvertMessage("VXPOST\\A.MSG", 0, "", "", "", "MYBBS",
                   {PacketFlush::InCall, PrivateMarking::EMailOnly, nullptr, &notes});
    const std::string packet = fake.FileBytes("MYBBS.MSG");
    const std::size_t records = (stream.size() + 127) / 128;
    ASSERT_EQ(packet.size(), (2 + records) * 128);
    std::string text = stream;
    text.resize(records * 128, ' ');
    EXPECT_EQ(packet.substr(256), text);
    EXPECT_EQ(packet.substr(128 + 8, 13), "12-24-9414:07");
    EXPECT_EQ(notes.size(), 1u) << "the time note, once";
  }
}

// A line longer than 255 bytes goes on as the next line; in UTF-8 text the
// cut moves before a character it would split, so that a long line of kana
// stays UTF-8 (and keeps LF line ends); other text is cut at 255.
TEST(ConvertMessage, ALongLineIsCutBetweenCharacters) {
  const std::string ka = "\xE3\x81\x8B";  // U+304B, three bytes
  std::string kana100;
  for (int i = 0; i < 100; ++i) kana100 += ka;
  struct Case {
    const char* Name;
    std::string Line;
    std::vector<std::string> Lines;  // as the message holds them
    char LineEnd;
  };
  const Case cases[] = {
      {"kana across the cut", "a" + kana100, {"a" + kana100.substr(0, 252), kana100.substr(252)}, '\n'},
      {"kana ending at the cut", kana100, {kana100.substr(0, 255), kana100.substr(255)}, '\n'},
      {"CP437 shading", Repeat('\xB0', 257), {Repeat('\xB0', 255), Repeat('\xB0', 2)}, '\xE3'},
      // What would begin a character goes on with the next line: no byte
      // is lost either way.
      {"ASCII, then a lead byte at the cut", Repeat('a', 254) + "\xC4\xC4\xC4", {Repeat('a', 254), "\xC4\xC4\xC4"},
       '\xE3'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("VXPOST\\A.MSG", c.Line + "\r\n");
    ConvertMessage("VXPOST\\A.MSG", 0, "", "", "", "MYBBS", {});
    std::string stream;
    for (const std::string& line : c.Lines) stream += line + c.LineEnd;
    stream.resize((stream.size() + 127) / 128 * 128, ' ');
    EXPECT_EQ(fake.FileBytes("MYBBS.MSG").substr(256), stream);
  }
}

TEST(ConvertMessage, TheDateStampTakesTheDashAndLeavesTheSeparatorAsItWas) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.Clock = DateTime{2000, 1, 2, 0, 0, 59, 0};
  fake.AddFile("VXPOST\\A.MSG", "");
  DateSeparator = '.';
  ConvertMessage("VXPOST\\A.MSG", 0, "", "", "", "X");
  HeaderBytes h;
  h.Date = "01-02-00";
  h.Time = "00:00";
  EXPECT_TRUE(SamePacket(fake.FileBytes("X.MSG"), BbsIdRecord("X") + Message(h, {})));
  EXPECT_EQ(DateSeparator, '.');
  DateSeparator = '/';
}

// E-mail (conference 0) is private and a conference reply public, unless
// every reply is to be marked private.
TEST(ConvertMessage, StatusByteByConferenceAndMarking) {
  struct Case {
    unsigned Conference;
    PrivateMarking Marking;
    char Status;
  };
  for (const Case& c : {Case{0, PrivateMarking::EMailOnly, '*'}, Case{12, PrivateMarking::EMailOnly, ' '},
                        Case{0, PrivateMarking::Every, '*'}, Case{12, PrivateMarking::Every, '*'}}) {
    SCOPED_TRACE(c.Conference);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("VXPOST\\REPLY.MSG", "text\r\n");
    ConvertMessage("VXPOST\\REPLY.MSG", static_cast<std::uint16_t>(c.Conference), "", "", "", "MYBBS",
                   {.Marking = c.Marking});
    EXPECT_EQ(fake.FileBytes("MYBBS.MSG").at(128), c.Status);
  }
}

namespace {

// Converts one source into a new packet; its header record and the notes.
struct Converted {
  std::string Header;
  std::vector<std::string> Notes;
};
Converted ConvertOne(const std::string& source) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.AddFile("VXPOST\\REPLY.MSG", source);
  Converted c;
  ConvertMessage("VXPOST\\REPLY.MSG", 0, "", "", "", "MYBBS", {.Notes = &c.Notes});
  c.Header = fake.FileBytes("MYBBS.MSG").substr(128, 128);
  return c;
}

std::string WithHeader(const std::string& to, const std::string& date, const std::string& time,
                       const std::string& conference = "1") {
  return ":::HEADER:::\r\n" + to + "\r\nme\r\nsubject\r\n" + date + "\r\n" + time + "\r\n" + conference + "\r\ntext\r\n";
}

}  // namespace

// What the header's 8 date and 5 time positions read, after a short line
// has kept the stamp's tail, must be a date and a time the BBS parses; the
// usual other date forms are written as MM-DD-YY, anything else gives the
// run's stamp and a note.  The fake clock reads 03-05-94 14:07.
TEST(ConvertMessage, HeaderDateAndTimeAreOfTheFormBbsesParse) {
  struct Case {
    const char* Date;
    const char* Time;
    const char* HeaderDate;
    const char* HeaderTime;
    std::size_t Notes;
  };
  const Case cases[] = {
      {"12-24-93", "09:15", "12-24-93", "09:15", 0},
      {"2026-12-25", "23:59", "12-25-26", "23:59", 0},
      {"12/25/26", "00:00", "12-25-26", "00:00", 0},
      {"12/25/2026", "", "12-25-26", "14:07", 0},
      {"12-25-2026", "09:15:30", "12-25-26", "09:15", 0},
      {"", "", "03-05-94", "14:07", 0},
      {"12-24", "09", "12-24-94", "09:07", 0},      // the stamp's tail fills them up
      {"02-29-96", "12:00", "02-29-96", "12:00", 0},
      {"1-2-94", "9:5", "03-05-94", "14:07", 2},    // 1-2-9494 and 9:507
      {"13-01-94", "24:00", "03-05-94", "14:07", 2},
      {"02-29-94", "12:60", "03-05-94", "14:07", 2},
      {"04-31-94", "ab:cd", "03-05-94", "14:07", 2},
      {"2026-13-01", "12:30", "03-05-94", "12:30", 1},
      {"2026-12-25x", "12:30", "03-05-94", "12:30", 1},  // 2026-12-
      {"12.25.94", "12:30", "03-05-94", "12:30", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Date) + " " + c.Time);
    const Converted r = ConvertOne(WithHeader("all", c.Date, c.Time));
    EXPECT_EQ(r.Header.substr(8, 8), c.HeaderDate);
    EXPECT_EQ(r.Header.substr(16, 5), c.HeaderTime);
    ASSERT_EQ(r.Notes.size(), c.Notes);
  }
  const Converted r = ConvertOne(WithHeader("all", "2026-13-01", "9:5"));
  ASSERT_EQ(r.Notes.size(), 2u);
  EXPECT_EQ(r.Notes[0], "the date \"2026-13-01\" is not of the form MM-DD-YY; the header has the run's date, 03-05-94");
  EXPECT_EQ(r.Notes[1], "the time \"9:5\" is not of the form HH:MM; the header has the run's time, 14:07");
}

// A conference number cut to 16 bits would post the reply elsewhere: it is
// the source's own failure, and the packet stays as it was.
TEST(ConvertMessage, AConferenceNumberOutOfRangeIsTheSourcesFailure) {
  for (const char* conference : {"-1", "65536", "70000", "2147483647"}) {
    SCOPED_TRACE(conference);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddFile("VXPOST\\R008.MSG", WithHeader("all", "", "", conference));
    try {
      ConvertMessage("VXPOST\\R008.MSG", 0, "", "", "", "MYBBS");
      ADD_FAILURE() << "converted";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Code, RtRangeCheckError);
      EXPECT_EQ(e.File, "VXPOST\\R008.MSG");
      EXPECT_EQ(e.Reason, std::string("the conference number ") + conference + " is out of range");
    }
    EXPECT_FALSE(fake.HasFile("MYBBS.MSG"));
    EXPECT_EQ(fake.OpenHandles(), 0u);
  }
}

// A name or subject of UTF-8 text is cut before the character that would
// not fit its 25 bytes; other bytes are cut at 25.
TEST(ConvertMessage, UtfEightTextIsCutBetweenCharacters) {
  const std::string a24(24, 'a'), a23(23, 'a');
  struct Case {
    const char* Name;
    std::string Subject;
    std::string Field;  // the 25 bytes of the subject field
  };
  const Case cases[] = {
      {"two-byte character across the cut", a24 + "\xC3\xA9" "b", a24 + " "},
      {"two-byte character that fits", a23 + "\xC3\xA9" "b", a23 + "\xC3\xA9"},
      {"four-byte character across the cut", a23 + "\xF0\x9F\x98\x80", a23 + "  "},
      {"three-byte characters", std::string("\xE2\x82\xAC") + a24, "\xE2\x82\xAC" + std::string(22, 'a')},
      {"Latin-1, not UTF-8", a24 + "\xE9\xE9", a24 + "\xE9"},
      {"broken sequence", a24 + "\xC3\x41", a24 + "\xC3"},
      {"overlong form", a24 + "\xC0\xAF", a24 + "\xC0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Converted r = ConvertOne(":::HEADER:::\r\n" + c.Subject + "\r\n" + c.Subject + "\r\n" + c.Subject +
                                   "\r\n\r\n\r\n1\r\n");
    EXPECT_EQ(r.Header.substr(71, 25), c.Field);
    std::string upper = c.Field;
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    EXPECT_EQ(r.Header.substr(21, 25), upper);
    EXPECT_EQ(r.Header.substr(46, 25), upper);
  }
}

// E-mail without an addressee, which a reply without header block becomes,
// is packed with a note; other replies carry none.
TEST(ConvertMessage, EMailWithoutAddresseeIsNoted) {
  const std::string note = "no addressee for e-mail (conference 0); most BBSes drop such a message";
  struct Case {
    const char* Name;
    std::string Source;
    bool Noted;
  };
  const Case cases[] = {
      {"no header block", "text\r\n", true},
      {"blank addressee", WithHeader("   ", "", "", "0"), true},
      {"addressed e-mail", WithHeader("sysop", "", "", "0"), false},
      {"conference reply to nobody", WithHeader("", "", "", "5"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Converted r = ConvertOne(c.Source);
    EXPECT_EQ(r.Notes, c.Noted ? std::vector<std::string>{note} : std::vector<std::string>{});
  }
}
