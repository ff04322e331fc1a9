#include "export/ListExport.h"
#include "export/door/TakenReplies.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "export/packet/ConvertMessage.h"
#include "export/ExportMessages.h"
#include "export/testing/PacketFixture.h"
#include "export/testing/PacketWalk.h"
#include "export/testing/TestZip.h"
#include "platform/DosErrors.h"
#include "platform/DosFiles.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"

using namespace packet_fixture;

namespace {

class ListTest : public ::testing::Test {
 protected:
  FakePlatform Fake;
  ScopedPlatform Use{&Fake};

  void SetUp() override { Fake.AddDirectory("VXPOST"); }

  // Every file with its bytes, to show that the listing changed nothing.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> all;
    for (const std::string& name : Fake.FileNames()) all[name] = Fake.FileBytes(name);
    return all;
  }

  DoorListing ListUntouched() {
    const auto before = Contents();
    DoorListing listing = ListDoor("MYBBS");
    EXPECT_EQ(Contents(), before);
    EXPECT_TRUE(Fake.Runs.empty());
    EXPECT_EQ(Fake.OpenHandles(), 0u);
    return listing;
  }
};

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The listing and the conversions that follow it see the same replies.
TEST_F(ListTest, ShowsEveryReplyAsTheRunThatFollowsTakesIt) {
  Fake.AddFile("VXPOST\\C.MSG", ":::HEADER:::\r\njohn doe\r\nSysop\r\nHi there\r\n\r\n\r\n12\r\none\r\ntwo\r\n");
  Fake.AddFile("VXPOST\\A.MSG", ":::HEADER:::\nann\nbo\nLF subject\n\n\n7\nline\n");
  Fake.AddFile("VXPOST\\B.MSG", std::string(300, 'x') + "\r\nend");
  Fake.AddFile("VXPOST\\D.MSG", "");
  const DoorListing listing = ListUntouched();
  ASSERT_EQ(listing.Replies.size(), 4u);
  // A run warns of the two without header block, e-mail to nobody.
  const std::string nobody = ": no addressee for e-mail (conference 0); most BBSes drop such a message";
  EXPECT_EQ(listing.Notes, (std::vector<std::string>{"VXPOST/B.MSG" + nobody, "VXPOST/D.MSG" + nobody}));

  for (const ListedReply& r : listing.Replies) ConvertMessage(ShortString<79>("VXPOST\\" + r.Name), 0, "", "", "", "MYBBS");
  const packet_walk::PacketWalk walk = packet_walk::WalkPacket(Fake.FileBytes("MYBBS.MSG"), "MYBBS");
  ASSERT_TRUE(walk.Ok) << walk.Fault;
  ASSERT_EQ(walk.Messages.size(), 4u);
  const std::vector<std::string> order = {"C.MSG", "A.MSG", "B.MSG", "D.MSG"};
  for (std::size_t i = 0; i < 4; ++i) {
    const ListedReply& r = listing.Replies[i];
    const packet_walk::WalkedMessage& m = walk.Messages[i];
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(r.Name, order[i]);
    EXPECT_EQ(r.Bytes, Fake.FileBytes("VXPOST\\" + r.Name).size());
    EXPECT_EQ(r.To, Trimmed(m.Header.substr(21, 25)));
    EXPECT_EQ(r.Subject, Trimmed(m.Header.substr(71, 25)));
    EXPECT_EQ(r.Conference, m.Conference);
    EXPECT_EQ(r.Lines, m.Lines.size());
  }
  EXPECT_EQ(listing.Replies[0].To, "JOHN DOE");
  EXPECT_EQ(listing.Replies[2].Lines, 3u);  // 255 + 45 characters, and "end"
}

TEST_F(ListTest, NamesTheMessageFileTheArchiveAndEachEntryARunSkipsOrLeaves) {
  const std::string earlier = BbsIdRecord("MYBBS") + Message(HeaderBytes{0, "03-05-94", "14:07", "", "", "", 2}, {"x"});
  // Replies a run takes without a warning: e-mail to the sysop.
  static const std::string Addressed = ":::HEADER:::\r\nsysop\r\n\r\n\r\n\r\n\r\n0\r\n";
  struct Case {
    const char* Name;
    std::function<void(FakePlatform&)> Door;
    std::size_t Replies;
    std::vector<std::string> Notes;  // each note begins with its text
    int Ends = 0;                    // the exit code a run ends with
    RunOptions Options{};
  };
  const Case cases[] = {
      {"empty VXPOST", [](FakePlatform&) {}, 0, {"Nothing to export"}, 0},
      {"left-over message file",
       [&](FakePlatform& f) { f.AddFile("MYBBS.MSG", earlier + earlier.substr(128)); }, 0,
       {"MYBBS.MSG is left over from an earlier run with 2 messages: a run packs it."}, 0},
      {"left-over message file cut short",
       [&](FakePlatform& f) {
         f.AddFile("VXPOST\\A.MSG", Addressed + "new\r\n");
         f.AddFile("MYBBS.MSG", earlier + std::string(128, '\0') + "part");
       },
       1, {"A run refuses to start: MYBBS.MSG cannot be used as it stands: record 3 begins a message cut short"}, 245},
      {"left-over message file cut short by a run cut off",
       [&](FakePlatform& f) {
         f.AddFile("VXPOST\\A.MSG", Addressed + "new\r\n");
         f.AddFile("MYBBS.MSG", earlier + std::string(128, '\0') + "part");
         f.AddFile("MYBBS.TKN", "VXPACK TAKEN 3\nFROM " + std::to_string(earlier.size()) + "\n");
       },
       1, {"What a crash cut short at the end of MYBBS.MSG is cut off first.", "MYBBS.TKN, the record",
           "MYBBS.MSG is left over from an earlier run with 1 message: a run packs it with the replies above."}, 0},
      // Killed after the message of A was on the disk, before A was deleted.
      {"a reply a run that was cut off took",
       [&](FakePlatform& f) {
         f.AddFile("VXPOST\\A.MSG", "x\r\n");
         TakenReply t;
         t.Identified = true;
         t.Name = "A.MSG";
         (void)f.IdentityAt("VXPOST\\A.MSG", &t.Source);
         f.AddFile("MYBBS.MSG", earlier);
         f.AddFile("MYBBS.TKN", "VXPACK TAKEN 3\nFROM 0\n" + TakenLine(t) + "FROM " + std::to_string(earlier.size()) +
                                    "\n");
       },
       0, {"VXPOST/A.MSG was taken by a run that was cut off: its message is whole in MYBBS.MSG, so a run deletes it",
           "MYBBS.TKN, the record", "MYBBS.MSG is left over from an earlier run with 1 message: a run packs it."}, 0},
      {"waiting archive",
       [](FakePlatform& f) {
         f.AddFile("VXPOST\\A.MSG", Addressed + "new\r\n");
         f.AddFile("MYBBS.REP", "PK");
       },
       1, {"MYBBS.REP is still waiting: a run stops and touches nothing"}, 241},
      {"waiting archive that holds the message file",
       [&](FakePlatform& f) {
         f.AddFile("MYBBS.MSG", earlier);
         f.AddFile("MYBBS.REP", TestZip({{"MYBBS.MSG", earlier}}));
       },
       0, {"MYBBS.MSG is already held by the waiting archive: a run deletes it.",
           "MYBBS.REP is still waiting to be imported into your BBS; there is nothing new to export."}, 0},
      {"a name no DOS path can carry",
       [](FakePlatform& f) { f.AddFile("VXPOST\\" + std::string(70, 'N') + ".MSG", "x\r\n"); }, 0,
       {"Nothing to export: a run makes no packet, the entries below left in VXPOST.",
        "VXPOST/" + std::string(70, 'N') + ".MSG is skipped: its name is longer than 72"}, 243},
      {"a date no BBS parses and e-mail to nobody",
       [](FakePlatform& f) {
         f.AddFile("VXPOST\\A.MSG", ":::HEADER:::\r\n\r\nme\r\nhi\r\n25.12.26\r\n\r\n0\r\ntext\r\n");
       },
       1, {"VXPOST/A.MSG: the date \"25.12.26\" is not of the form MM-DD-YY; the header has the run's date, 03-05-94",
           "VXPOST/A.MSG: no addressee for e-mail (conference 0); most BBSes drop such a message"}, 0},
      {"a conference number out of range",
       [](FakePlatform& f) { f.AddFile("VXPOST\\A.MSG", ":::HEADER:::\r\nall\r\n\r\n\r\n\r\n\r\n70000\r\n"); }, 0,
       {"Nothing to export: a run makes no packet, the entries below left in VXPOST.",
        "VXPOST/A.MSG cannot be converted (the conference number 70000 is out of range): a run leaves it in VXPOST."},
       243},
      {"waiting archive, and nothing else",
       [](FakePlatform& f) { f.AddFile("MYBBS.REP", "PK"); }, 0,
       {"MYBBS.REP is still waiting to be imported into your BBS; there is nothing new to export."}, 0},
      {"a door directory that cannot be written",
       [](FakePlatform& f) {
         f.AddFile("VXPOST\\A.MSG", ":::HEADER:::\r\nall\r\nme\r\nhi\r\n\r\n\r\n1\r\nnew\r\n");
         f.MakeDirectoryReadOnly("");
       },
       1, {"This directory cannot be written (permission denied): a run fails when it makes MYBBS.TKN, before it "
           "takes a reply."},
       DosAccessDenied},
      {"a packing cut off",
       [&](FakePlatform& f) {
         f.AddFile("MYBBS.MSG", earlier);
         f.AddFile("MYBBS.TKN", "VXPACK TAKEN 3\nPACKING " + std::to_string(earlier.size()) + "\n");
       },
       0, {"A run was cut off while the archiver was packing MYBBS.MSG, and MYBBS.REP is not here: a run packs "
           "nothing until"}, 246},
      {"record of a run cut off",
       [&](FakePlatform& f) {
         f.AddFile("MYBBS.MSG", earlier);
         f.AddFile("MYBBS.TKN", "VXPACK TAKEN 1\n");
       },
       0, {"MYBBS.TKN, the record of a run that was cut off, is then removed.", "MYBBS.MSG is left over"}, 0},
      {"replies a run leaves",
       [](FakePlatform& f) {
         f.AddFile("VXPOST\\A.MSG", Addressed + "good\r\n");
         f.AddFile("VXPOST\\B.MSG", ":::HEADER:::\r\na\r\nb\r\nc\r\nd\r\ne\r\n12x\r\n");
         f.AddFile("VXPOST\\C.MSG", Addressed + "good too\r\n");
         f.AddDirectory("VXPOST\\D.MSG");
       },
       2, {"A run packs the rest, the entries below left in VXPOST.",
           "VXPOST/D.MSG cannot be converted (not a regular file (a directory)): a run leaves it in VXPOST.",
           "VXPOST/B.MSG cannot be converted (the conference number is not a number): a run leaves it in VXPOST."},
       243},
      // The headers file carries what a header cannot: a long field, or
      // UTF-8 lines, which hold the header's line-end byte 0xE3.
      {"a subject longer than a header holds",
       [](FakePlatform& f) {
         f.AddFile("VXPOST\\A.MSG", ":::HEADER:::\r\nsysop\r\n\r\nThe new file area rules, once more\r\n\r\n\r\n0\r\nx\r\n");
         f.AddFile("VXPOST\\B.MSG", Addressed + "short\r\n");
       },
       2, {"A run packs MYBBS.HDR with MYBBS.MSG, as HEADERS.DAT, for what the headers cannot hold: the whole "
           "addressee and subject, and lines that end with LF (1 reply above needs it)."}, 0},
      {"the same, the headers file left out",
       [](FakePlatform& f) {
         f.AddFile("VXPOST\\A.MSG", ":::HEADER:::\r\nsysop\r\n\r\nThe new file area rules, once more\r\n\r\n\r\n0\r\nx\r\n");
       },
       1, {"With --no-headers-file, a run packs MYBBS.MSG alone, and the BBS gets only what the headers hold: "
           "addressees and subjects cut to 25 bytes (1 reply above needs it)."}, 0, RunOptions{.NoHeadersFile = true}},
      {"UTF-8 text",
       [](FakePlatform& f) { f.AddFile("VXPOST\\A.MSG", Addressed + "\xE3\x81\x93\xE3\x82\x93\r\n"); }, 1,
       {"A run packs MYBBS.HDR with MYBBS.MSG, as HEADERS.DAT"}, 0},
      {"a left-over message file with its headers file",
       [&](FakePlatform& f) {
         f.AddFile("MYBBS.MSG", earlier);
         f.AddFile("MYBBS.HDR", "[80]\r\nTo: \r\nSubject: \r\n\r\n");
       },
       0, {"MYBBS.MSG is left over from an earlier run with 1 message: a run packs it.",
           "A run packs MYBBS.HDR with MYBBS.MSG, as HEADERS.DAT, for what the headers cannot hold: the whole "
           "addressee and subject, and lines that end with LF (the messages left over need it)."}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    fake.AddDirectory("VXPOST");
    c.Door(fake);
    const auto before = fake.FileNames();
    const DoorListing listing = ListDoor("MYBBS", c.Options);
    EXPECT_EQ(fake.FileNames(), before);
    EXPECT_EQ(fake.OpenHandles(), 0u);
    EXPECT_EQ(listing.Replies.size(), c.Replies);
    EXPECT_EQ(listing.Ends, c.Ends);
    ASSERT_EQ(listing.Notes.size(), c.Notes.size()) << testing::PrintToString(listing.Notes);
    for (std::size_t i = 0; i < c.Notes.size(); ++i) EXPECT_EQ(listing.Notes[i].rfind(c.Notes[i], 0), 0u) << listing.Notes[i];
  }
}

// Where the console takes UTF-8 the PC's characters are shown as UTF-8
// and the columns stay in line, counted in characters; control characters
// in a name or a subject never reach the terminal.
TEST_F(ListTest, ShowsThePcsCharactersAsUtf8InColumnsAndNoControlCharacter) {
  Fake.AddFile("VXPOST\\CAF\x82.MSG", ":::HEADER:::\r\nJos\x82\r\nme\r\nCaf\x82 \xC9\xCD\xBB\r\n\r\n\r\n0\r\nHi\r\n");
  Fake.AddFile("VXPOST\\\x1B[2J.MSG", ":::HEADER:::\r\nall\r\nme\r\n\x1B]0;x\x07\r\n\r\n\r\n0\r\nHi\r\n");
  Fake.Utf8 = true;
  EXPECT_EQ(ListExport("MYBBS"), 0);
  EXPECT_EQ(Fake.ConsoleOut,
            "File         Bytes  To    Subject       Conference  Lines\n"
            "CAF\xC3\xA9.MSG        45  JOS\xC3\xA9  Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"
            "               0      1\n"
            "\\x1B[2J.MSG     42  ALL   \\x1B]0;x\\x07           0      1\n"
            "A run ends with exit code 0.\n");
}

TEST_F(ListTest, PrintsATableOrSaysThereIsNoVxpost) {
  Fake.AddFile("VXPOST\\REPLY1.MSG", ":::HEADER:::\r\nall\r\nme\r\nWelcome\r\n\r\n\r\n3\r\nHello\r\n");
  EXPECT_EQ(ListExport("MYBBS"), 0);
  EXPECT_EQ(Fake.ConsoleOut,
            "File        Bytes  To   Subject  Conference  Lines\n"
            "REPLY1.MSG     46  ALL  Welcome           3      1\n"
            "A run ends with exit code 0.\n");
  FakePlatform elsewhere;  // no VXPOST: a run shows its alert, the listing says so
  ScopedPlatform use(&elsewhere);
  EXPECT_EQ(ListExport("MYBBS"), 0);
  EXPECT_NE(elsewhere.ConsoleOut.find("There is no VXPOST here"), std::string::npos) << elsewhere.ConsoleOut;
}

}  // namespace
