#include "export/ConvertMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/testing/PacketFixture.h"
#include "platform/DosFiles.h"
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
  add("short header date and time keep the stamp's tail", head + "a\r\nb\r\nc\r\n1-2-94\r\n9:5\r\n1\r\nt\r\n",
      header("A", "B", "c", "1-2-9494", "9:507", 1, 2), {"t"});
  add("date and time longer than their stores", head + "\r\n\r\n\r\n01-02-1994\r\n09:15:30\r\n1\r\n",
      header("", "", "", "01-02-19", "09:15", 1, 2), {""});
  add("conference -1", head + "\r\n\r\n\r\n\r\n\r\n-1\r\n", header("", "", "", "03-05-94", "14:07", 65535, 2), {""});
  add("conference 70000", head + "\r\n\r\n\r\n\r\n\r\n70000\r\ntext\r\n",
      header("", "", "", "03-05-94", "14:07", 4464, 2), {"text"});
  add("empty conference line, number on the next", head + "a\r\nb\r\nc\r\nd\r\ne\r\n\r\n12 skipped\r\nfirst\r\n",
      header("A", "B", "c", "d3-05-94", "e4:07", 12, 2), {"first"});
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
    EXPECT_EQ(DateSeparator, '/');
    EXPECT_EQ(OpenMode, 66);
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

TEST(ConvertMessage, TheDateStampTakesTheDashAndLeavesTheSlash) {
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
  EXPECT_EQ(DateSeparator, '/');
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
                   PacketFlush::InCall, c.Marking);
    EXPECT_EQ(fake.FileBytes("MYBBS.MSG").at(128), c.Status);
  }
}
