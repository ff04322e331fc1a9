#include "export/ExportMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "export/BbsId.h"
#include "export/CommandLine.h"
#include "export/ExportCommand.h"
#include "export/testing/PacketFixture.h"
#include "export/testing/TestZip.h"
#include "platform/DosErrors.h"
#include "platform/Console.h"
#include "platform/DosFiles.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/FaultyPlatform.h"
#include "util/Shell.h"

namespace {

// The closing lines, then what the packet holds: `email` of its `replies`
// to conference 0.
std::string ClosingLines(int replies, int email) {
  const int conferences = replies - email;
  return "\nMYBBS.REP has been created in your Vellix directory.  It is ready\nfor importation into your BBS.\n"
         "MYBBS.REP holds " + std::to_string(replies) + (replies == 1 ? " reply: " : " replies: ") +
         std::to_string(conferences) + (conferences == 1 ? " to a conference, " : " to conferences, ") +
         std::to_string(email) + (email == 1 ? " e-mail.\n" : " e-mails.\n");
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Record r of a packet.
std::string RecordOf(const std::string& packet, std::size_t r) { return packet.substr(r * 128, 128); }

class ExportTest : public ::testing::Test {
 protected:
  FakePlatform Fake;
  ScopedPlatform Use{&Fake};
  std::string PackedAtRun;  // the message file as the archiver found it
  // What the archiver does; by default it packs as PKZIP would.
  std::function<int(const std::string& archive, const std::string& packet)> Archiver =
      [this](const std::string& archive, const std::string& packet) {
        Fake.AddFile(archive, TestZip({{packet, PackedAtRun}}));
        return 0;
      };

  void SetUp() override {
    Fake.Display = false;
    Fake.Env["COMSPEC"] = "C:\\VXCMD.EXE";
    Fake.AddDirectory("VXPOST");
    InitShell();
    Fake.OnRun = [this](const std::string&, const std::string& tail) {
      std::vector<std::string> w = Words(tail);
      EXPECT_EQ(w.size(), 4u);
      if (w.size() != 4) return 0;
      PackedAtRun = Fake.FileBytes(w[3]);
      return Archiver(w[2], w[3]);
    };
  }

  // The exit code when the run ended the program, none when it returned.
  std::optional<int> Export(const char* argument) {
    try {
      ExportMessages(BbsIdOrRefuse(argument));
    } catch (const ProgramHalt& h) {
      return h.ExitCode;
    }
    return std::nullopt;
  }

  // A packet as an earlier run left it: record 0 and one message of one
  // text record.
  static std::string EarlierPacket() {
    std::string id(128, ' ');
    id.replace(0, 5, "MYBBS");
    std::string header(128, ' ');
    header[0] = '*';
    header[1] = '0';
    header.replace(116, 6, "2     ");
    header[122] = 'a';
    std::string text = "earlier\xE3";
    text.resize(128, '\0');
    return id + header + text;
  }
};

TEST_F(ExportTest, ThreeMessagesArePackedInSearchOrderAndTheSourcesGo) {
  Fake.AddFile("VXPOST\\B.MSG", "first\r\n");
  Fake.AddFile("VXPOST\\A.MSG", "second\r\n");
  Fake.AddFile("VXPOST\\C.MSG", "third\r\n");

  EXPECT_EQ(Export("mybbs"), std::nullopt);

  ASSERT_EQ(Fake.Runs.size(), 1u);
  EXPECT_EQ(Fake.Runs[0].Path, "C:\\VXCMD.EXE");
  EXPECT_EQ(Fake.Runs[0].Tail, "/C PKZIP MYBBS.REP MYBBS.MSG");
  ASSERT_EQ(PackedAtRun.size(), 7u * 128);
  EXPECT_EQ(RecordOf(PackedAtRun, 0), "MYBBS" + std::string(123, ' '));
  EXPECT_EQ(RecordOf(PackedAtRun, 2).substr(0, 6), "first\xE3");
  EXPECT_EQ(RecordOf(PackedAtRun, 4).substr(0, 7), "second\xE3");
  EXPECT_EQ(RecordOf(PackedAtRun, 6).substr(0, 6), "third\xE3");
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"MYBBS.REP"});
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines(3,3));
  // Without header blocks, they are e-mail to nobody: packed, and named.
  std::string warnings;
  for (const char* name : {"B", "A", "C"})
    warnings += std::string("vxpack: warning: VXPOST/") + name +
                ".MSG: no addressee for e-mail (conference 0); most BBSes drop such a message\n";
  EXPECT_EQ(Fake.ErrorOut, warnings);
  // The deletions in VXPOST are flushed before the archiver runs.
  auto sync = std::find(Fake.Events.begin(), Fake.Events.end(), "sync directory of VXPOST\\*.MSG");
  auto run = std::find(Fake.Events.begin(), Fake.Events.end(), "run C:\\VXCMD.EXE");
  EXPECT_LT(sync, run);
  EXPECT_NE(run, Fake.Events.end());
}

// A conference reply goes out public, unless the run marks every reply private.
// A run holds breaks once the archiver starts; it leaves them as it found
// them, and leaves the open mode as it found it too, for the next run.
TEST_F(ExportTest, ARunLeavesTheRunTimeSettingsAsItFoundThem) {
  Fake.AddFile("VXPOST\\A.MSG", "text\r\n");
  const std::uint8_t openMode = OpenMode;
  EXPECT_EQ(Export("MYBBS"), std::nullopt);
  EXPECT_EQ(OpenMode, openMode);
  Fake.BreakPending = true;
  EXPECT_TRUE(BreakCameIn());
}

TEST_F(ExportTest, PrivateRepliesMarksConferenceRepliesPrivate) {
  for (bool everyPrivate : {false, true}) {
    SCOPED_TRACE(everyPrivate);
    Fake.AddFile("VXPOST\\A.MSG", ":::HEADER:::\r\nall\r\nme\r\nhi\r\n\r\n\r\n5\r\ntext\r\n");
    RunOptions options;
    options.PrivateReplies = everyPrivate;
    ExportMessages(BbsIdOrRefuse("mybbs"), options);
    EXPECT_EQ(RecordOf(PackedAtRun, 1)[0], everyPrivate ? '*' : ' ');
    ASSERT_EQ(Fake.Delete("MYBBS.REP"), 0);
  }
}

// After the closing lines, what the packet holds by its own headers: the
// messages of a packet an earlier run left count too; e-mail is conference 0.
TEST_F(ExportTest, TheCountLineSaysWhatThePacketHolds) {
  using namespace packet_fixture;
  HeaderBytes conference, email;
  conference.Conference = 3;
  conference.Blocks = email.Blocks = 2;
  struct Case {
    const char* Name;
    std::string LeftOver;
    std::vector<std::string> Sources;
    std::string Line;
  };
  const std::string toAll = ":::HEADER:::\r\nall\r\nme\r\nhi\r\n\r\n\r\n7\r\ntext\r\n";
  const std::string toSysop = ":::HEADER:::\r\nsysop\r\nme\r\nhi\r\n\r\n\r\n0\r\ntext\r\n";
  const Case cases[] = {
      {"one conference reply", "", {toAll}, "MYBBS.REP holds 1 reply: 1 to a conference, 0 e-mails."},
      {"one e-mail", "", {toSysop}, "MYBBS.REP holds 1 reply: 0 to conferences, 1 e-mail."},
      {"with a left-over packet",
       BbsIdRecord("MYBBS") + Message(conference, {"old"}) + Message(email, {"old"}), {toAll, toSysop},
       "MYBBS.REP holds 4 replies: 2 to conferences, 2 e-mails."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fake = FakePlatform();
    SetUp();
    if (!c.LeftOver.empty()) Fake.AddFile("MYBBS.MSG", c.LeftOver);
    for (std::size_t i = 0; i < c.Sources.size(); ++i)
      Fake.AddFile("VXPOST\\R" + std::to_string(i) + ".MSG", c.Sources[i]);
    EXPECT_EQ(Export("MYBBS"), std::nullopt);
    const std::string& out = Fake.ConsoleOut;
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), c.Line + "\n");
  }
}

TEST_F(ExportTest, BbsIdIsCutToEightAndUpperCased) {
  Fake.AddFile("VXPOST\\A.MSG", "hi\r\n");
  EXPECT_EQ(Export("mybbsname"), std::nullopt);
  ASSERT_EQ(Fake.Runs.size(), 1u);
  EXPECT_EQ(Fake.Runs[0].Tail, "/C PKZIP MYBBSNAM.REP MYBBSNAM.MSG");
  EXPECT_EQ(RecordOf(PackedAtRun, 0).substr(0, 9), "MYBBSNAM ");
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"MYBBSNAM.REP"});
}

TEST_F(ExportTest, LeftOverMessageFileIsAppendedToAndPacked) {
  Fake.AddFile("MYBBS.MSG", EarlierPacket());
  Fake.AddFile("VXPOST\\A.MSG", "new\r\n");
  EXPECT_EQ(Export("MYBBS"), std::nullopt);
  ASSERT_EQ(PackedAtRun.size(), 5u * 128);
  EXPECT_EQ(PackedAtRun.substr(0, 3 * 128), EarlierPacket());
  EXPECT_EQ(RecordOf(PackedAtRun, 4).substr(0, 4), "new\xE3");
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"MYBBS.REP"});
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines(2,2));
}

TEST_F(ExportTest, LeftOverMessageFileAloneIsPackedInsteadOfTheAlert) {
  Fake.AddFile("MYBBS.MSG", EarlierPacket());
  EXPECT_EQ(Export("MYBBS"), std::nullopt);
  EXPECT_EQ(PackedAtRun, EarlierPacket());
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"MYBBS.REP"});
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines(1,1));
  EXPECT_EQ(Fake.ErrorOut, "");
}

TEST_F(ExportTest, NothingToExportHaltsWithTheAlertAndRunsNothing) {
  EXPECT_EQ(Export("MYBBS"), 0);
  EXPECT_EQ(Fake.ErrorOut, "No messages to export.\n");
  EXPECT_TRUE(Fake.Runs.empty());
  EXPECT_TRUE(Fake.FileNames().empty());
  EXPECT_EQ(Fake.ConsoleOut, "");
}

struct PackingFault {
  const char* What;
  std::function<int(FakePlatform&, const std::string& archive)> Archiver;
  const char* Said;  // part of the message on standard error
};

class PackingFaultTest : public ExportTest, public ::testing::WithParamInterface<PackingFault> {};

TEST_P(PackingFaultTest, KeepsTheMessageFileAndSaysWhy) {
  const PackingFault& f = GetParam();
  Archiver = [this, &f](const std::string& archive, const std::string&) { return f.Archiver(Fake, archive); };
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  Fake.AddFile("VXPOST\\B.MSG", "two\r\n");

  EXPECT_EQ(Export("MYBBS"), ExitPackingFailed);

  EXPECT_EQ(Fake.FileBytes("MYBBS.MSG"), PackedAtRun);
  EXPECT_EQ(PackedAtRun.size(), 5u * 128);
  EXPECT_FALSE(Fake.HasFile("VXPOST\\A.MSG"));
  EXPECT_EQ(Fake.ConsoleOut, "");
  EXPECT_NE(Fake.ErrorOut.find("kept in MYBBS.MSG"), std::string::npos) << Fake.ErrorOut;
  EXPECT_NE(Fake.ErrorOut.find(f.Said), std::string::npos) << Fake.ErrorOut;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PackingFaultTest,
    ::testing::Values(
        PackingFault{"NoArchive", [](FakePlatform&, const std::string&) { return 0; }, "made no MYBBS.REP"},
        PackingFault{"InterpreterMissing", [](FakePlatform&, const std::string&) { return int(DosFileNotFound); },
                     "could not be started (DOS error 2: no such file)"},
        PackingFault{"ArchiverFails",
                     [](FakePlatform& fake, const std::string&) {
                       fake.LastRunExitCode = 1;
                       return 0;
                     },
                     "exit code 1"},
        PackingFault{"DiskFull",
                     [](FakePlatform& fake, const std::string&) {
                       fake.LastRunExitCode = 14;
                       return 0;
                     },
                     "exit code 14: the disk is full.\nvxpack: your messages are kept in MYBBS.MSG; free space in "
                     "this directory's file system, then run vxpack MYBBS again."},
        PackingFault{"NoZip",
                     [](FakePlatform& fake, const std::string& archive) {
                       fake.AddFile(archive, "not a zip archive");
                       return 0;
                     },
                     "after moving MYBBS.REP away"},
        PackingFault{"WrongEntry",
                     [](FakePlatform& fake, const std::string& archive) {
                       fake.AddFile(archive, TestZip({{"MYBBS.MSG", "stale"}}));
                       return 0;
                     },
                     "differs from MYBBS.MSG"}),
    [](const auto& info) { return std::string(info.param.What); });

TEST_F(ExportTest, NoCommandInterpreterKeepsTheMessageFile) {
  Fake.Env.clear();
  Fake.OnRun = nullptr;  // the platform cannot start a program without a path
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  EXPECT_EQ(Export("MYBBS"), ExitPackingFailed);
  EXPECT_TRUE(Fake.HasFile("MYBBS.MSG"));
  EXPECT_NE(Fake.ErrorOut.find("COMSPEC"), std::string::npos) << Fake.ErrorOut;
}

enum class Leftover { None, HeldByArchive, NotInArchive };

struct WaitingCase {
  const char* What;
  bool Source;
  Leftover Packet;
  int ExitCode;
  bool PacketStays;
};

class WaitingArchiveTest : public ExportTest, public ::testing::WithParamInterface<WaitingCase> {};

TEST_P(WaitingArchiveTest, IsNeverTouched) {
  const WaitingCase& c = GetParam();
  const std::string archive = TestZip({{"MYBBS.MSG", EarlierPacket()}});
  Fake.AddFile("MYBBS.REP", archive);
  if (c.Packet == Leftover::HeldByArchive) Fake.AddFile("MYBBS.MSG", EarlierPacket());
  if (c.Packet == Leftover::NotInArchive) Fake.AddFile("MYBBS.MSG", EarlierPacket() + EarlierPacket().substr(128));
  const std::string packetBefore = Fake.FileBytes("MYBBS.MSG");
  if (c.Source) Fake.AddFile("VXPOST\\A.MSG", "new\r\n");

  EXPECT_EQ(Export("MYBBS"), c.ExitCode);

  EXPECT_EQ(Fake.FileBytes("MYBBS.REP"), archive);
  EXPECT_EQ(Fake.HasFile("MYBBS.MSG"), c.PacketStays);
  if (c.PacketStays) {
    EXPECT_EQ(Fake.FileBytes("MYBBS.MSG"), packetBefore);
  }
  EXPECT_EQ(Fake.HasFile("VXPOST\\A.MSG"), c.Source);
  EXPECT_TRUE(Fake.Runs.empty());
  EXPECT_EQ(Fake.ConsoleOut, "");
  EXPECT_EQ(Fake.ErrorOut, c.ExitCode == 0
                               ? "No messages to export.\nvxpack: MYBBS.REP is still waiting to be imported into your BBS.\n"
                               : "MYBBS.REP is still waiting: import it into your BBS or move it first.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitingArchiveTest,
    ::testing::Values(WaitingCase{"NewMessage", true, Leftover::None, ExitReplyPacketWaiting, false},
                      WaitingCase{"NothingElse", false, Leftover::None, 0, false},
                      WaitingCase{"PackedLeftoverAlone", false, Leftover::HeldByArchive, 0, false},
                      WaitingCase{"PackedLeftoverAndNewMessage", true, Leftover::HeldByArchive,
                                  ExitReplyPacketWaiting, false},
                      WaitingCase{"UnpackedLeftover", false, Leftover::NotInArchive, ExitReplyPacketWaiting,
                                  true}),
    [](const auto& info) { return std::string(info.param.What); });

// A message file the waiting archive holds that cannot be deleted is
// named with the reason, beside the waiting archive's line.
TEST_F(ExportTest, AHeldPacketThatCannotBeDeletedIsNamed) {
  Fake.AddFile("MYBBS.REP", TestZip({{"MYBBS.MSG", EarlierPacket()}}));
  Fake.AddFile("MYBBS.MSG", EarlierPacket());
  Fake.MakeDirectoryReadOnly("");
  EXPECT_EQ(Export("MYBBS"), ExitReplyPacketWaiting);
  EXPECT_TRUE(Fake.HasFile("MYBBS.MSG"));
  EXPECT_EQ(Fake.ErrorOut,
            "vxpack: MYBBS.MSG is already in MYBBS.REP but could not be deleted (DOS error 5: permission denied): "
            "import MYBBS.REP "
            "and then delete MYBBS.MSG yourself, or its messages are posted twice.\n"
            "MYBBS.REP is still waiting: import it into your BBS or move it first.\n");
}

TEST(BbsId, ValidNames) {
  struct Case {
    std::string Id;
    bool Valid;
  };
  const Case cases[] = {
      {"MYBBS", true},   {"A", true},        {"12345678", true}, {"!#$%&'()", true}, {"@^_{}~`-", true},
      {"A-B", true},     {"\x80\xFF", true}, {"", false},        {"123456789", false}, {"-X", false},
      {"MY.BBS", false}, {"A/B", false},     {"A\\B", false},    {"A*", false},      {"A?", false},
      {"A:B", false},    {"\"A\"", false},   {"A<B>", false},    {"A|B", false},     {"A+B", false},
      {"A,B", false},    {"A;B", false},     {"A=B", false},     {"[A]", false},     {"A\x01", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidBbsId(c.Id), c.Valid) << c.Id;
  EXPECT_EQ(MakeBbsId(ShortString<255>("mybbsname")), "MYBBSNAM");
}

TEST_F(ExportTest, InvalidBbsIdIsRefusedBeforeAnythingIsTouched) {
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  for (const char* argument : {"my.bbs", "-x", "a/b", "x*"}) {
    Fake.ErrorOut.clear();
    EXPECT_EQ(Export(argument), ExitInvalidBbsId) << argument;
    EXPECT_NE(Fake.ErrorOut.find("is not a valid BBS ID"), std::string::npos) << Fake.ErrorOut;
  }
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"VXPOST\\A.MSG"});
  EXPECT_TRUE(Fake.Runs.empty());
  EXPECT_EQ(Fake.ConsoleOut, "");
}

TEST_F(ExportTest, UndeletableSourceIsTakenBackOutOfThePacketAndTheRunEndsWith243) {
  // Each position of the undeletable one: first (its message made the
  // packet), between two others, and last.
  for (int at = 0; at < 3; ++at) {
    SCOPED_TRACE(at);
    for (const std::string& f : Fake.FileNames()) (void)Fake.Delete(f);
    Fake.ConsoleOut.clear();
    Fake.ErrorOut.clear();
    for (int i = 0; i < 3; ++i) {
      const std::string name = "VXPOST\\" + std::string(1, static_cast<char>('A' + i)) + ".MSG";
      Fake.AddFile(name, std::string(1, static_cast<char>('a' + i)) + "\r\n");
    }
    const std::string kept = "VXPOST\\" + std::string(1, static_cast<char>('A' + at)) + ".MSG";
    // The sources are the first files deleted, in order.
    FaultyPlatform faulty(Fake);
    faulty.FailCall(FaultOp::Delete, at + 1, DosAccessDenied);
    ScopedPlatform use(&faulty);

    EXPECT_EQ(Export("MYBBS"), ExitRepliesLeft);

    // The packet holds the two others, each once; the kept one stays.
    ASSERT_EQ(PackedAtRun.size(), 5u * 128);
    std::string texts = RecordOf(PackedAtRun, 2).substr(0, 2) + RecordOf(PackedAtRun, 4).substr(0, 2);
    std::string expected;
    for (int i = 0; i < 3; ++i)
      if (i != at) expected += std::string(1, static_cast<char>('a' + i)) + "\xE3";
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(Fake.FileNames(), (std::vector<std::string>{"MYBBS.REP", kept}));
    EXPECT_EQ(Fake.ConsoleOut, ClosingLines(2,2) + "1 reply was left in VXPOST; the warnings say why.\n");
    EXPECT_NE(Fake.ErrorOut.find("VXPOST/" + kept.substr(7) +
                                 " could not be deleted (DOS error 5: permission denied), so its message was taken "
                                 "back out of MYBBS.MSG; it stays in VXPOST for the next run."),
              std::string::npos)
        << Fake.ErrorOut;
  }
}

TEST_F(ExportTest, ADoorDirectoryThatCannotBeWrittenIsNamed) {
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  Fake.MakeDirectoryReadOnly("");
  try {
    Export("MYBBS");
    ADD_FAILURE() << "the run went on";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Code, DosAccessDenied);
    const std::string said = RunTimeErrorMessage(e);
    EXPECT_EQ(said.rfind("vxpack: cannot write in this directory (MYBBS.TKN: permission denied)\n"
                         "Runtime error 005 at ", 0), 0u) << said;
  }
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"VXPOST\\A.MSG"});
}

// Which call of its kind the `onPath`-th call of `op` on `path` is, in a
// clean run of this door; 0 when there is none.
int NthCallOf(const FakePlatform& door, FaultOp op, const std::string& path, int onPath = 1) {
  FakePlatform copy = door;
  copy.OnRun = [](const std::string&, const std::string&) { return 0; };
  FaultyPlatform counting(copy);
  int nth = 0, seen = 0;
  counting.BeforeCall = [&](const FaultyPlatform::Call& call, int n) {
    if (call.Op == op && call.Path == path && ++seen == onPath) nth = n;
  };
  ScopedPlatform use(&counting);
  try {
    ExportMessages(BbsIdOrRefuse("MYBBS"));
  } catch (const ProgramHalt&) {
  }
  return nth;
}

// A reply that cannot be converted, between two that can: it is left with
// a warning that says why, and the others are packed, each whole and once.
struct BadReplyCase {
  const char* Name;
  std::string Text;              // of VXPOST\B.MSG; a directory when empty
  const char* Why;
  FaultOp Op = FaultOp::Open;    // with Code: the call on B.MSG that fails
  int OnB = 0;                   // which of them (0: none)
  int Code = 0;
  bool RollBackFails = false;    // the conversion's own putting back of the packet fails too
  bool Last = false;             // B.MSG comes after C.MSG, so that no conversion follows it
};

TEST_F(ExportTest, AReplyThatCannotBeConvertedIsLeftAndTheOthersArePacked) {
  // Long enough that part of its message is in the packet before its
  // second read.
  std::string longText;
  for (int i = 0; i < 100; ++i) longText += std::string(250, 'l') + "\r\n";
  const BadReplyCase cases[] = {
      {.Name = "a conference number that is not a number",
       .Text = ":::HEADER:::\r\na\r\nb\r\nc\r\n\r\n\r\n12x\r\n",
       .Why = "the conference number is not a number"},
      {.Name = "a conference number out of range",
       .Text = ":::HEADER:::\r\na\r\nb\r\nc\r\n\r\n\r\n70000\r\n",
       .Why = "the conference number 70000 is out of range"},
      {.Name = "a directory", .Text = "", .Why = "not a regular file (a directory)"},
      {.Name = "a file that cannot be opened", .Text = "locked\r\n", .Why = "permission denied",
       .Op = FaultOp::Open, .OnB = 1, .Code = DosAccessDenied},
      {.Name = "a read error once part of its message is written, the packet not put back by the conversion",
       .Text = longText, .Why = "read error", .Op = FaultOp::Read, .OnB = 2, .Code = RtDiskReadError,
       .RollBackFails = true, .Last = true},
  };
  for (const BadReplyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fake = FakePlatform();
    SetUp();
    // A and C are e-mail to the sysop, which draws no warning.
    const std::string toSysop = ":::HEADER:::\r\nsysop\r\n\r\n\r\n\r\n\r\n0\r\n";
    Fake.AddFile("VXPOST\\A.MSG", toSysop + "a\r\n");
    if (c.Last) Fake.AddFile("VXPOST\\C.MSG", toSysop + "c\r\n");
    if (c.Text.empty()) Fake.AddDirectory("VXPOST\\B.MSG");
    else Fake.AddFile("VXPOST\\B.MSG", c.Text);
    if (!c.Last) Fake.AddFile("VXPOST\\C.MSG", toSysop + "c\r\n");
    FaultyPlatform faulty(Fake);
    if (c.OnB > 0) faulty.FailCall(c.Op, NthCallOf(Fake, c.Op, "VXPOST\\B.MSG", c.OnB), c.Code);
    // Once B.MSG has failed, so does the next cut of the packet.
    bool failed = false, armed = false;
    if (c.RollBackFails)
      faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
        if (failed && !armed) {
          armed = true;
          faulty.FailCall(FaultOp::Truncate, faulty.Calls(FaultOp::Truncate) + 1, RtDiskWriteError);
        }
        failed = failed || call.Failed;
      };
    ScopedPlatform use(&faulty);

    EXPECT_EQ(Export("MYBBS"), ExitRepliesLeft);

    ASSERT_EQ(PackedAtRun.size(), 5u * 128);
    EXPECT_EQ(RecordOf(PackedAtRun, 2).substr(0, 2), "a\xE3");
    EXPECT_EQ(RecordOf(PackedAtRun, 4).substr(0, 2), "c\xE3");
    const std::vector<std::string> left = {"MYBBS.REP", "VXPOST\\B.MSG"};
    EXPECT_EQ(Fake.FileNames(), c.Text.empty() ? std::vector<std::string>{left[0]} : left);
    EXPECT_EQ(Fake.ConsoleOut, ClosingLines(2,2) + "1 reply was left in VXPOST; the warnings say why.\n");
    EXPECT_EQ(Fake.ErrorOut, std::string("vxpack: warning: VXPOST/B.MSG cannot be converted (") + c.Why +
                                 "), so it is left in VXPOST.\n");
  }
}

// A disk that fills up while a batch's sources are there closes the batch
// to make room; a source that cannot be deleted then sends its message and
// the batch's later ones back out, and those are taken again before the
// reply that met the full disk, so that the packet keeps VXPOST's order.
TEST_F(ExportTest, AfterAFullDiskTheRepliesAreTakenInTheirOrder) {
  const std::string toSysop = ":::HEADER:::\r\nsysop\r\n\r\n\r\n\r\n\r\n0\r\n";
  for (const char* name : {"A", "B", "C"})
    Fake.AddFile(std::string("VXPOST\\") + name + ".MSG", toSysop + static_cast<char>(name[0] + 32) + "\r\n");
  FaultyPlatform faulty(Fake);
  // The first write of C's message meets a full disk; the next deletion,
  // A's, is refused.
  bool full = false, refused = false;
  faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
    if (call.Op == FaultOp::Open && call.Path == "VXPOST\\C.MSG" && !full) {
      full = true;
      faulty.FailCall(FaultOp::WriteAt, faulty.Calls(FaultOp::WriteAt) + 1, RtDiskWriteError);
    } else if (full && !refused && !call.Failed && faulty.Fired()) {
      refused = true;
      faulty.FailCall(FaultOp::Delete, faulty.Calls(FaultOp::Delete) + 1, DosAccessDenied);
    }
  };
  ScopedPlatform use(&faulty);
  EXPECT_EQ(Export("MYBBS"), ExitRepliesLeft);
  ASSERT_TRUE(refused);
  ASSERT_EQ(PackedAtRun.size(), 5u * 128);
  EXPECT_EQ(RecordOf(PackedAtRun, 2).substr(0, 2), "b\xE3");
  EXPECT_EQ(RecordOf(PackedAtRun, 4).substr(0, 2), "c\xE3");
  EXPECT_EQ(Fake.FileNames(), (std::vector<std::string>{"MYBBS.REP", "VXPOST\\A.MSG"}));
}

// Whether every deletion of a reply's source comes after a flush of the
// packet since its last change, and a flush of the record after that; the
// first one that does not, or "".
std::string DeletionBeforeItsFlushes(const std::vector<FaultyPlatform::Call>& log) {
  std::size_t packetFlushed = 0, recordFlushed = 0;
  bool packetChanged = false;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const FaultyPlatform::Call& c = log[i];
    if (c.Path == "MYBBS.MSG" && (c.Op == FaultOp::Write || c.Op == FaultOp::WriteAt || c.Op == FaultOp::Truncate)) packetChanged = true;
    if (c.Path == "MYBBS.MSG" && c.Op == FaultOp::Sync) {
      packetChanged = false;
      packetFlushed = i;
    }
    if (c.Path == "MYBBS.TKN" && c.Op == FaultOp::Sync) recordFlushed = i;
    if (c.Op == FaultOp::Delete && c.Path.rfind("VXPOST\\", 0) == 0 &&
        (packetChanged || packetFlushed == 0 || recordFlushed < packetFlushed))
      return c.Path;
  }
  return "";
}

// Replies in three batches, the last one not full; one of the second
// batch, R300, fails as the case says.
struct BatchCase {
  const char* Name;
  FaultOp Op;             // Open: R300 cannot be read; Delete: it cannot be deleted
  std::optional<int> Exit;
  int Taken;              // the replies in the packet, in order, but R300
  int Left;               // from R300 on, those still in VXPOST
};

class BatchTest : public ExportTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchTest, EveryReplyOnceAndEachSourceGoesOnlyAfterItsMessageIsFlushed) {
  const BatchCase& c = GetParam();
  constexpr int Replies = 600;
  constexpr int Failing = 300;
  auto name = [](int i) {
    char n[16];
    std::snprintf(n, sizeof n, "R%03d.MSG", i);
    return std::string(n);
  };
  for (int i = 1; i <= Replies; ++i) Fake.AddFile("VXPOST\\" + name(i), "reply " + std::to_string(i) + "\r\n");
  const int nth = NthCallOf(Fake, c.Op, "VXPOST\\" + name(Failing));
  ASSERT_GT(nth, 0);
  FaultyPlatform faulty(Fake);
  faulty.FailCall(c.Op, nth, DosAccessDenied);
  std::optional<int> exit;
  {
    ScopedPlatform use(&faulty);
    try {
      exit = Export("MYBBS");
    } catch (const RunTimeError& e) {
      exit = e.Code;
      EXPECT_EQ(e.File, "VXPOST\\" + name(Failing));
    }
  }
  EXPECT_EQ(exit, c.Exit);
  EXPECT_EQ(DeletionBeforeItsFlushes(faulty.Log()), "");

  const std::string packet = Fake.HasFile("MYBBS.MSG") ? Fake.FileBytes("MYBBS.MSG") : PackedAtRun;
  ASSERT_EQ(packet.size(), (1u + 2u * static_cast<unsigned>(c.Taken)) * 128);
  for (int m = 0, i = 1; m < c.Taken; ++m, ++i) {
    if (i == Failing) ++i;
    const std::string text = "reply " + std::to_string(i) + "\xE3";
    EXPECT_EQ(RecordOf(packet, 2 + 2 * static_cast<std::size_t>(m)).substr(0, text.size()), text) << "message " << m + 1;
  }
  int left = 0;
  for (int i = 1; i <= Replies; ++i) {
    const bool stays = Fake.HasFile("VXPOST\\" + name(i));
    EXPECT_EQ(stays, i >= Failing && i < Failing + c.Left) << name(i);
    left += stays;
  }
  EXPECT_EQ(left, c.Left);
  EXPECT_FALSE(Fake.HasFile("MYBBS.TKN"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchTest,
    ::testing::Values(
        // R300's message goes back out with the rest of its batch, which
        // are taken again.
        BatchCase{"UndeletableSource", FaultOp::Delete, ExitRepliesLeft, 599, 1},
        // R300 is left with a warning, and the run goes on with the rest.
        BatchCase{"SourceThatCannotBeRead", FaultOp::Open, ExitRepliesLeft, 599, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExportTest, WhereNoSourceCanBeDeletedEachReplyIsConvertedAboutOnce) {
  constexpr int Replies = 600;
  for (int i = 1; i <= Replies; ++i) Fake.AddFile("VXPOST\\R" + std::to_string(1000 + i) + ".MSG", "kept\r\n");
  Fake.MakeDirectoryReadOnly("VXPOST");
  FaultyPlatform counting(Fake);
  ScopedPlatform use(&counting);
  EXPECT_EQ(Export("MYBBS"), ExitRepliesLeft);
  EXPECT_EQ(Fake.FileNames().size(), static_cast<std::size_t>(Replies));
  EXPECT_FALSE(Fake.HasFile("MYBBS.MSG"));
  // Each source opened by its conversions: about twice, not once for each
  // reply of its batch before it.
  int opens = 0;
  for (const FaultyPlatform::Call& c : counting.Log())
    if (c.Op == FaultOp::Open && c.Path.rfind("VXPOST\\", 0) == 0) ++opens;
  EXPECT_LT(opens, 3 * Replies);
}

// A quiet run writes nothing on standard output and shows no box: an
// orderly run says nothing at all, and only what needs the user is
// written, on standard error.
TEST_F(ExportTest, AQuietRunSaysOnlyWhatNeedsTheUser) {
  struct Case {
    const char* Name;
    bool Reply, ArchiveWaits, OneKept;
    std::optional<int> Exit;
    std::string Error;
  } cases[] = {
      {"nothing to export", false, false, false, 0, ""},
      {"packed", true, false, false, std::nullopt, ""},
      {"archive waiting", true, true, false, ExitReplyPacketWaiting,
       "MYBBS.REP is still waiting: import it into your BBS or move it first.\n"},
      {"archive waiting, nothing new", false, true, false, 0,
       "vxpack: MYBBS.REP is still waiting to be imported into your BBS.\n"},
      {"a reply kept", true, false, true, ExitRepliesLeft, "vxpack: 1 reply was left in VXPOST; the warnings say why.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakePlatform here;  // with a display, where an alert would be a box
    here.Env = Fake.Env;
    here.AddDirectory("VXPOST");
    here.OnRun = [&here](const std::string&, const std::string& tail) {
      const std::vector<std::string> w = Words(tail);
      here.AddFile(w[2], TestZip({{w[3], here.FileBytes(w[3])}}));
      return 0;
    };
    // E-mail to the sysop, which draws no warning.
    const std::string toSysop = ":::HEADER:::\r\nsysop\r\n\r\n\r\n\r\n\r\n0\r\n";
    if (c.Reply) here.AddFile("VXPOST\\A.MSG", toSysop + "one\r\n");
    if (c.OneKept) here.AddFile("VXPOST\\B.MSG", toSysop + "two\r\n");
    if (c.ArchiveWaits) here.AddFile("MYBBS.REP", "PK");
    FaultyPlatform faulty(here);
    if (c.OneKept) faulty.FailCall(FaultOp::Delete, 2, DosAccessDenied);
    ScopedPlatform use(&faulty);
    std::optional<int> exit;
    try {
      RunOptions quiet;
      quiet.Quiet = true;
      ExportMessages(BbsIdOrRefuse("mybbs"), quiet);
    } catch (const ProgramHalt& h) {
      exit = h.ExitCode;
    }
    EXPECT_EQ(exit, c.Exit);
    EXPECT_EQ(here.ConsoleOut, "");
    if (c.OneKept) {
      EXPECT_NE(here.ErrorOut.find("warning: VXPOST/B.MSG could not be deleted"), std::string::npos);
    }
    EXPECT_TRUE(here.ErrorOut.size() >= c.Error.size() &&
                here.ErrorOut.compare(here.ErrorOut.size() - c.Error.size(), c.Error.size(), c.Error) == 0)
        << here.ErrorOut;
    if (c.Error.empty()) {
      EXPECT_EQ(here.ErrorOut, "");
    }
    EXPECT_EQ(std::count(here.Events.begin(), here.Events.end(), "present"), 0);
    EXPECT_EQ(here.HasFile("MYBBS.REP"), c.Reply || c.ArchiveWaits);
  }
}

TEST_F(ExportTest, NothingPackedWhenNoReplyCouldBeTakenEndsWith243) {
  Fake.AddFile("VXPOST\\A.MSG", "kept\r\n");
  Fake.MakeDirectoryReadOnly("VXPOST");
  EXPECT_EQ(Export("MYBBS"), ExitRepliesLeft);
  EXPECT_TRUE(Fake.Runs.empty());
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"VXPOST\\A.MSG"});
  EXPECT_EQ(Fake.ConsoleOut, "");
  EXPECT_NE(Fake.ErrorOut.find("vxpack: nothing was packed; 1 reply was left in VXPOST"), std::string::npos)
      << Fake.ErrorOut;
}

// The operations on the door's files after the archiver, in order.
std::vector<std::string> AfterTheArchiver(const FaultyPlatform& faulty) {
  std::vector<std::string> steps;
  bool archiver = false;
  for (const FaultyPlatform::Call& call : faulty.Log()) {
    archiver = archiver || call.Op == FaultOp::RunProgram;
    if (!archiver) continue;
    if (call.Op == FaultOp::SyncDirectory || call.Op == FaultOp::Delete || call.Op == FaultOp::WriteConsole)
      steps.push_back(std::string(FaultOpName(call.Op)) + " " + call.Path);
  }
  return steps;
}

TEST_F(ExportTest, TheArchiveIsOnTheDiskBeforeThePacketGoesAndTheDeletionBeforeTheClosingLines) {
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  FaultyPlatform faulty(Fake);
  ScopedPlatform useFaulty(&faulty);
  EXPECT_EQ(Export("MYBBS"), std::nullopt);
  // The mark of the packing goes last, once the packet's deletion is on
  // the disk; a mark a power cut brings back beside no packet is removed
  // by the next run, so its removal is not flushed.
  const std::vector<std::string> expected = {"directory fsync MYBBS.REP", "delete MYBBS.MSG",
                                             "directory fsync MYBBS.MSG", "delete MYBBS.TKN",
                                             "console write ", "console write ",
                                             "console write ", "console write "};
  EXPECT_EQ(AfterTheArchiver(faulty), expected);
}

// A flush of the door directory that fails once the archive holds the
// packet: before the packet's deletion, the packet is kept and named and
// a new archive goes again; after it, the run ends with the flush's code
// and says what became of the replies.  Either way nothing is announced.
struct FlushCase {
  const char* What;
  bool Waiting;      // the archive is an earlier run's, holding a left-over packet
  int ArchiverExit;  // what the archiver answered
  int FailingFlush;  // 1 before the deletion, 2 after it
  int Exit;
  bool PacketStays, ArchiveStays;
  const char* Said;
};

class FlushFailureTest : public ExportTest, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushFailureTest, KeepsThePacketOrSaysWhereTheRepliesAre) {
  const FlushCase& c = GetParam();
  FaultyPlatform faulty(Fake);
  ScopedPlatform useFaulty(&faulty);
  if (c.Waiting) {
    Fake.AddFile("MYBBS.REP", TestZip({{"MYBBS.MSG", EarlierPacket()}}));
    Fake.AddFile("MYBBS.MSG", EarlierPacket());
    faulty.FailCall(FaultOp::SyncDirectory, c.FailingFlush, RtWriteProtected + 12);
  } else {
    Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
    Archiver = [&](const std::string& archive, const std::string& packet) {
      Fake.AddFile(archive, TestZip({{packet, PackedAtRun}}));
      Fake.LastRunExitCode = c.ArchiverExit;
      faulty.FailCall(FaultOp::SyncDirectory, faulty.Calls(FaultOp::SyncDirectory) + c.FailingFlush,
                      RtWriteProtected + 12);
      return 0;
    };
  }
  const std::string packet = c.Waiting ? EarlierPacket() : std::string();
  std::optional<int> exit;
  try {
    exit = Export("MYBBS");
  } catch (const RunTimeError& e) {
    exit = e.Code;
  }
  EXPECT_TRUE(faulty.Fired());
  EXPECT_EQ(exit, c.Exit);
  EXPECT_EQ(Fake.HasFile("MYBBS.MSG"), c.PacketStays);
  if (c.PacketStays) {
    EXPECT_EQ(Fake.FileBytes("MYBBS.MSG"), c.Waiting ? packet : PackedAtRun);
  }
  EXPECT_EQ(Fake.HasFile("MYBBS.REP"), c.ArchiveStays);
  EXPECT_EQ(Fake.ConsoleOut, "");
  EXPECT_NE(Fake.ErrorOut.find(c.Said), std::string::npos) << Fake.ErrorOut;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushFailureTest,
    ::testing::Values(
        FlushCase{"BeforeTheDeletion", false, 0, 1, ExitPackingFailed, true, false,
                  "the door directory could not be flushed to the disk once MYBBS.REP was made (DOS error 162: "
                  "input/output error), so MYBBS.REP was deleted again, lest its messages be posted twice; they are "
                  "kept in MYBBS.MSG"},
        // The archiver says it could not flush its directory: only the
        // run's own flush makes the archive safe to rely on.
        FlushCase{"BeforeTheDeletionAfterArchiverFlushFailed", false, 1, 1, ExitPackingFailed, true,
                  false, "kept in MYBBS.MSG"},
        FlushCase{"AfterTheDeletion", false, 0, 2, RtWriteProtected + 12, false, true,
                  "MYBBS.MSG was deleted, since MYBBS.REP holds its messages, but the deletion could not be flushed "
                  "to the disk (DOS error 162: input/output error): import MYBBS.REP"},
        FlushCase{"WaitingArchiveBeforeTheDeletion", true, 0, 1, ExitPackingFailed, true, true,
                  "MYBBS.REP holds MYBBS.MSG, but the door directory could not be flushed to the disk (DOS error "
                  "162: input/output error), so MYBBS.MSG is kept"},
        FlushCase{"WaitingArchiveAfterTheDeletion", true, 0, 2, RtWriteProtected + 12, false, true,
                  "but the deletion could not be flushed"}),
    [](const auto& info) { return std::string(info.param.What); });

// Standard output that cannot take the closing lines, closed or full: the
// packet is made and its message file retired all the same, and one line
// on standard error says so; a reply left behind is told there too.
TEST_F(ExportTest, ClosingLinesThatCannotBeWrittenAreAFailedReportNotAFailedPacking) {
  const struct {
    const char* What;
    int Failure;
    bool ReplyLeft;
    const char* Said;
  } cases[] = {
      {"closed", DosInvalidHandle, false, "vxpack: MYBBS.REP was made; standard output: bad file descriptor\n"},
      {"full", RtDiskWriteError, false, "vxpack: MYBBS.REP was made; standard output: write error or disk full\n"},
      {"closed, a reply left", DosInvalidHandle, true,
       "vxpack: MYBBS.REP was made; standard output: bad file descriptor; 1 reply was left in VXPOST; the warnings "
       "say why.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    FakePlatform fake;
    ScopedPlatform use(&fake);
    FaultyPlatform faulty(fake);
    ScopedPlatform useFaulty(&faulty);
    fake.Display = false;
    fake.Env["COMSPEC"] = "C:\\VXCMD.EXE";
    fake.ConsoleFailure = c.Failure;
    fake.AddFile("VXPOST\\A.MSG", "one\r\n");
    fake.AddFile("VXPOST\\B.MSG", "two\r\n");
    // The first source's deletion fails: its message is taken back out.
    if (c.ReplyLeft) faulty.FailCall(FaultOp::Delete, 1, DosAccessDenied);
    std::string packed;
    fake.OnRun = [&](const std::string&, const std::string& tail) {
      const std::vector<std::string> w = Words(tail);
      packed = fake.FileBytes(w[3]);
      fake.AddFile(w[2], TestZip({{w[3], packed}}));
      return 0;
    };
    EXPECT_EQ(Export("MYBBS"), ExitReportFailed);
    EXPECT_TRUE(fake.HasFile("MYBBS.REP"));
    EXPECT_FALSE(fake.HasFile("MYBBS.MSG"));
    EXPECT_EQ(fake.HasFile("VXPOST\\A.MSG"), c.ReplyLeft);
    const std::string said = fake.ErrorOut.substr(fake.ErrorOut.find("vxpack: MYBBS.REP was made"));
    EXPECT_EQ(said, c.Said) << fake.ErrorOut;
  }
}

TEST_F(ExportTest, UndeletableMessageFileAfterPackingIsAWarning) {
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  FaultyPlatform faulty(Fake);
  ScopedPlatform useFaulty(&faulty);
  // The deletion after packing is the next one: it meets an I/O fault
  // (critical error 12, general failure).
  Archiver = [&](const std::string& archive, const std::string& packet) {
    Fake.AddFile(archive, TestZip({{packet, PackedAtRun}}));
    faulty.FailCall(FaultOp::Delete, faulty.Calls(FaultOp::Delete) + 1, RtWriteProtected + 12);
    return 0;
  };
  EXPECT_EQ(Export("MYBBS"), std::nullopt);
  EXPECT_TRUE(faulty.Fired());
  EXPECT_TRUE(Fake.HasFile("MYBBS.MSG"));
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines(1,1));
  EXPECT_NE(Fake.ErrorOut.find("MYBBS.MSG could not be deleted (DOS error 162: input/output error), so it was "
                               "emptied; the next run deletes it."),
            std::string::npos)
      << Fake.ErrorOut;
  // Emptied, it holds no reply to be posted a second time.
  EXPECT_EQ(Fake.FileBytes("MYBBS.MSG"), "");
}

TEST_F(ExportTest, MessageFileThatCanBeNeitherDeletedNorEmptiedTakesTheArchiveBack) {
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  FaultyPlatform faulty(Fake);
  ScopedPlatform useFaulty(&faulty);
  Archiver = [&](const std::string& archive, const std::string& packet) {
    Fake.AddFile(archive, TestZip({{packet, PackedAtRun}}));
    Fake.AddFile(packet, PackedAtRun, AttrReadOnly | AttrArchive);
    faulty.FailCall(FaultOp::Delete, faulty.Calls(FaultOp::Delete) + 1, RtWriteProtected + 12);
    return 0;
  };
  EXPECT_EQ(Export("MYBBS"), ExitPackingFailed);
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"MYBBS.MSG"});
  EXPECT_EQ(Fake.FileBytes("MYBBS.MSG"), PackedAtRun);
  EXPECT_EQ(Fake.ConsoleOut, "");
  EXPECT_NE(Fake.ErrorOut.find("so MYBBS.REP was deleted again"), std::string::npos) << Fake.ErrorOut;
}

// A break that comes at a chosen file operation: while the first reply is
// taken, or while the archiver runs.
struct BreakCase {
  const char* What;
  FaultOp Op;
  const char* Path;
  std::optional<int> Exit;   // none: the run completes
  std::vector<std::string> Files;
  std::string Console;
};

class BreakTest : public ExportTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakTest, StopsOnlyBetweenRepliesAndBeforeTheArchiver) {
  const BreakCase& c = GetParam();
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  Fake.AddFile("VXPOST\\B.MSG", "two\r\n");
  Fake.Keys.push_back(KeyStroke{'y', 21});
  FaultyPlatform faulty(Fake);
  faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
    if (call.Op == c.Op && call.Path == c.Path) Fake.BreakPending = true;
  };
  ScopedPlatform use(&faulty);
  EXPECT_EQ(Export("MYBBS"), c.Exit);
  EXPECT_EQ(Fake.FileNames(), c.Files);
  EXPECT_EQ(Fake.ConsoleOut, c.Console);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BreakTest,
    ::testing::Values(
        // A's message is whole in the packet and its source gone; B stays.
        BreakCase{"WhileTheFirstReplyIsTaken", FaultOp::Open, "VXPOST\\A.MSG", 255,
                  {"MYBBS.MSG", "VXPOST\\B.MSG"}, "^C\n"},
        // The archiver is not interrupted, and the run says what it did.
        BreakCase{"WhileTheArchiverRuns", FaultOp::RunProgram, "C:\\VXCMD.EXE", std::nullopt, {"MYBBS.REP"},
                  ClosingLines(2, 2)}),
    [](const auto& info) { return std::string(info.param.What); });

TEST_F(ExportTest, BreakBeforeTheRunTakesNothing) {
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  Fake.BreakPending = true;
  EXPECT_EQ(Export("MYBBS"), 255);
  EXPECT_EQ(Fake.ConsoleOut, "^C\n");
  EXPECT_TRUE(Fake.Runs.empty());
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"VXPOST\\A.MSG"});
}

// A message file left by an earlier run that holds no reply.
TEST_F(ExportTest, LeftOverMessageFileWithoutAMessageIsDeletedAndNotPacked) {
  const std::string id = EarlierPacket().substr(0, 128);
  // A message cut short is a crash's only where the record says a run was
  // taking replies; without one, it is no packet this program left.
  struct {
    std::string Left;
    bool CutShort;
  } cases[] = {{std::string(), false}, {id.substr(0, 50), false}, {id, false}, {id + id, true},
               {id + std::string(128, '\0'), true}, {id + EarlierPacket().substr(128, 130), true}};
  for (const auto& c : cases) {
    for (const bool record : {false, true}) {
      SCOPED_TRACE(std::to_string(c.Left.size()) + (record ? " with a record" : ""));
      Fake.AddFile("MYBBS.MSG", c.Left);
      if (record) Fake.AddFile("MYBBS.TKN", "VXPACK TAKEN 3\nFROM 0\n");
      Fake.ErrorOut.clear();
      if (c.CutShort && !record) {
        EXPECT_EQ(Export("MYBBS"), ExitDoorFileRefused);
        EXPECT_NE(Fake.ErrorOut.find("MYBBS.MSG cannot be used as it stands"), std::string::npos) << Fake.ErrorOut;
        EXPECT_EQ(Fake.FileBytes("MYBBS.MSG"), c.Left);
        ASSERT_EQ(Fake.Delete("MYBBS.MSG"), 0);
        continue;
      }
      EXPECT_EQ(Export("MYBBS"), 0);
      EXPECT_EQ(Fake.ErrorOut, "No messages to export.\n");
      EXPECT_TRUE(Fake.FileNames().empty());
      EXPECT_TRUE(Fake.Runs.empty());
    }
  }
  // With a reply in VXPOST, that reply alone is packed.
  Fake.AddFile("MYBBS.MSG", id);
  Fake.AddFile("VXPOST\\A.MSG", "new\r\n");
  EXPECT_EQ(Export("MYBBS"), std::nullopt);
  EXPECT_EQ(PackedAtRun.size(), 3u * 128);
}

// A run cut off while its archiver packed the message file leaves the mark
// of that packing in the record.  Without the archive, whether it was made
// and imported cannot be known: the run stops unless told to pack again.
TEST_F(ExportTest, APackingCutOffIsNotDoneAgainUnlessTold) {
  const std::string mark = "VXPACK TAKEN 3\nPACKING " + std::to_string(EarlierPacket().size()) + "\n";
  struct {
    const char* Name;
    std::function<void()> Door;
    bool PackAgain;
    std::optional<int> Exit;
    bool Packed;
  } cases[] = {
      {"the packet as it was and no archive", [] {}, false, ExitPackingCutOff, false},
      {"told to pack it again", [] {}, true, std::nullopt, true},
      // The archiver never gave its archive a name.
      {"the archiver's temporary file", [&] { Fake.AddFile(".MYBBS.REP.a1B2c3", "PK"); }, false, std::nullopt, true},
      // A waiting archive that holds the packet: the packet goes, as ever.
      {"the archive", [&] { Fake.AddFile("MYBBS.REP", TestZip({{"MYBBS.MSG", EarlierPacket()}})); }, false, 0,
       false},
      // Not the packet that was being packed.
      {"another packet", [&] { Fake.AddFile("MYBBS.MSG", EarlierPacket() + EarlierPacket().substr(128)); }, false,
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const std::string& name : Fake.FileNames()) ASSERT_EQ(Fake.Delete(name), 0);
    Fake.AddFile("MYBBS.MSG", EarlierPacket());
    Fake.AddFile("MYBBS.TKN", mark);
    c.Door();
    Fake.ErrorOut.clear();
    PackedAtRun.clear();
    RunOptions options;
    options.PackAgain = c.PackAgain;
    std::optional<int> exit;
    try {
      ExportMessages(BbsIdOrRefuse("MYBBS"), options);
    } catch (const ProgramHalt& h) {
      exit = h.ExitCode;
    }
    EXPECT_EQ(exit, c.Exit) << Fake.ErrorOut;
    EXPECT_EQ(!PackedAtRun.empty(), c.Packed);
    if (c.Exit == ExitPackingCutOff) {
      EXPECT_NE(Fake.ErrorOut.find("either it was never made, or it was made and has been imported"),
                std::string::npos) << Fake.ErrorOut;
      EXPECT_NE(Fake.ErrorOut.find("delete MYBBS.MSG; if not, run vxpack --pack-again MYBBS"), std::string::npos);
      EXPECT_EQ(Fake.FileBytes("MYBBS.MSG"), EarlierPacket());
      EXPECT_EQ(Fake.FileBytes("MYBBS.TKN"), mark);
    } else {
      EXPECT_FALSE(Fake.HasFile("MYBBS.TKN"));
      EXPECT_FALSE(Fake.HasFile("MYBBS.MSG"));
    }
  }
}

// A run that fails on its own between the mark of its packing and the
// check of its archive knows what became of the packing: it takes the mark
// back, so that the next run packs the messages rather than ask whether an
// archive of them was imported.  When the mark cannot be taken back
// either, the run says what is true.
TEST_F(ExportTest, APackingThatFailedOnItsOwnLeavesTheNextRunNoQuestion) {
  const std::string never = "but the archiver never ran: vxpack --pack-again MYBBS packs it\n";
  const struct {
    const char* Name;
    // The mark is made alone, beside a packet from before and no reply;
    // else with the lines of the run's last batch.
    bool Alone;
    // The call after which the next of kind Op fails.
    FaultOp After;
    std::string AfterPath;
    FaultOp Op;  // of the mark, failing; none for the archiver's failure
    int Code;
    std::string Said;       // as the run ends
    std::string SaidStuck;  // as it ends when the mark cannot be removed
  } cases[] = {
      {"the mark's flush", true, FaultOp::Open, "MYBBS.TKN", FaultOp::Sync, RtDiskWriteError,
       "vxpack: MYBBS.TKN: write error or disk full\n", never},
      {"the door directory's flush", true, FaultOp::Open, "MYBBS.TKN", FaultOp::SyncDirectory, RtDiskWriteError,
       "vxpack: the door directory could not be flushed to the disk (write error or disk full)\n", never},
      {"the door directory refused to be opened for its flush", true, FaultOp::Open, "MYBBS.TKN",
       FaultOp::SyncDirectory, DosAccessDenied,
       "vxpack: the door directory could not be flushed to the disk (permission denied)\n", never},
      // The record, no longer a mark, stays for the settle when it cannot
      // be removed.
      {"the flush of the last batch's lines with the mark", false, FaultOp::WriteAt, "MYBBS.TKN", FaultOp::Sync,
       RtDiskWriteError, "vxpack: MYBBS.TKN: write error or disk full\n",
       "vxpack: MYBBS.TKN: write error or disk full\n"},
      {"the flush of VXPOST after the mark", false, FaultOp::Delete, "VXPOST\\A.MSG", FaultOp::SyncDirectory,
       RtDiskWriteError, "write error or disk full\n", "write error or disk full\n"},
      {"the archiver", false, FaultOp::RunProgram, "", FaultOp::RunProgram, 0,
       "run vxpack MYBBS again once the archiver works.\n",
       "but no archive holds them: run vxpack --pack-again MYBBS once the archiver works.\n"},
  };
  for (const auto& c : cases) {
    for (const bool stuck : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (stuck ? ", the mark stuck" : ""));
      FakePlatform fake;
      fake.Display = false;
      fake.Env["COMSPEC"] = "C:\\VXCMD.EXE";
      if (c.Alone) fake.AddFile("MYBBS.MSG", EarlierPacket());
      else fake.AddFile("VXPOST\\A.MSG", "one\r\n");
      fake.OnRun = [&](const std::string&, const std::string&) {
        if (c.Code == 0) return 1;
        fake.AddFile("MYBBS.REP", TestZip({{"MYBBS.MSG", fake.FileBytes("MYBBS.MSG")}}));
        return 0;
      };
      FaultyPlatform faulty(fake);
      bool armed = false;
      faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
        if (!armed && call.Op == c.After && call.Path == c.AfterPath && c.Code != 0) {
          armed = true;
          faulty.FailCall(c.Op, faulty.Calls(c.Op) + 1, c.Code);
        }
        // Nothing can be deleted in the door any more.
        if (stuck && (call.Failed || call.Op == FaultOp::RunProgram)) fake.MakeDirectoryReadOnly("");
      };
      std::string said;
      {
        ScopedPlatform use(&faulty);
        try {
          ExportMessages(ShortString<255>("MYBBS"));
          ADD_FAILURE() << "the run did not fail";
        } catch (const RunTimeError& e) {
          EXPECT_EQ(e.Code, c.Code);
          said = RunTimeErrorMessage(e);
        } catch (const ProgramHalt& h) {
          EXPECT_EQ(h.ExitCode, ExitPackingFailed);
        }
      }
      EXPECT_EQ(faulty.Fired(), c.Code != 0);
      said = fake.ErrorOut + said;
      EXPECT_NE(said.find(stuck ? c.SaidStuck : c.Said), std::string::npos) << said;
      EXPECT_EQ(said.find("MYBBS.TKN: the door directory"), std::string::npos) << said;
      EXPECT_EQ(fake.HasFile("MYBBS.TKN"), stuck);
      if (stuck) continue;
      // A plain run after it packs the reply, once.
      fake.OnRun = [&](const std::string&, const std::string&) {
        fake.AddFile("MYBBS.REP", TestZip({{"MYBBS.MSG", fake.FileBytes("MYBBS.MSG")}}));
        return 0;
      };
      ScopedPlatform use(&fake);
      try {
        ExportMessages(ShortString<255>("MYBBS"));
      } catch (const ProgramHalt& h) {
        ADD_FAILURE() << "the run after it ended with " << h.ExitCode << "\n" << fake.ErrorOut;
      }
      EXPECT_EQ(fake.FileNames(), std::vector<std::string>{"MYBBS.REP"});
    }
  }
}

// When the mark the last batch's lines made cannot be taken back after a
// failure, the run says that the archiver never ran, for the next run may
// ask.
TEST_F(ExportTest, AMarkThatCannotBeTakenBackIsAnswered) {
  FakePlatform fake;
  fake.Display = false;
  fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  FaultyPlatform faulty(fake);
  // VXPOST's flush after the deletion fails, and then the record's
  // change that takes the mark back.
  bool deleted = false, armed = false;
  faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
    if (call.Op == FaultOp::Delete && call.Path == "VXPOST\\A.MSG" && !deleted) {
      deleted = true;
      faulty.FailCall(FaultOp::SyncDirectory, faulty.Calls(FaultOp::SyncDirectory) + 1, RtDiskWriteError);
    } else if (call.Op == FaultOp::SyncDirectory && call.Failed && !armed) {
      armed = true;
      faulty.FailCall(FaultOp::WriteAt, faulty.Calls(FaultOp::WriteAt) + 1, RtDiskWriteError);
    }
  };
  ScopedPlatform use(&faulty);
  try {
    ExportMessages(ShortString<255>("MYBBS"));
    ADD_FAILURE() << "the run did not fail";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Code, RtDiskWriteError);
    EXPECT_NE(RunTimeErrorMessage(e).find("MYBBS.TKN, which says that MYBBS.MSG is being packed, could not be "
                                          "changed (write error or disk full), but the archiver never ran: vxpack "
                                          "--pack-again MYBBS packs it"),
              std::string::npos)
        << RunTimeErrorMessage(e);
  } catch (const ProgramHalt& h) {
    ADD_FAILURE() << "the run ended with " << h.ExitCode << "\n" << fake.ErrorOut;
  }
  EXPECT_TRUE(armed && faulty.Fired());
  EXPECT_TRUE(fake.Runs.empty());
}

TEST_F(ExportTest, ReadOnlyLeftOverMessageFileIsPackedAsItStands) {
  Fake.AddFile("MYBBS.MSG", EarlierPacket(), AttrReadOnly | AttrArchive);
  EXPECT_EQ(Export("MYBBS"), std::nullopt);
  EXPECT_EQ(PackedAtRun, EarlierPacket());
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines(1,1));
}

TEST(ExportSearch, FailedSearchIsARunTimeErrorNotNothingToDo) {
  // A door of one reply whose archiver packs as PKZIP would.
  auto makeDoor = [](FakePlatform& door) {
    door.Display = false;
    door.Env["COMSPEC"] = "C:\\VXCMD.EXE";
    door.AddFile("VXPOST\\A.MSG", "one\r\n");
    door.OnRun = [&door](const std::string&, const std::string&) {
      door.AddFile("MYBBS.REP", TestZip({{"MYBBS.MSG", door.FileBytes("MYBBS.MSG")}}));
      return 0;
    };
  };
  auto run = [](Platform& p) -> std::optional<int> {
    ScopedPlatform use(&p);
    InitShell();
    try {
      ExportMessages(BbsIdOrRefuse("MYBBS"));
    } catch (const RunTimeError& e) {
      return e.Code;
    } catch (const ProgramHalt& h) {
      return h.ExitCode;
    }
    return std::nullopt;
  };
  int searches = 0;
  {
    FakePlatform door;
    makeDoor(door);
    FaultyPlatform count(door);
    ASSERT_EQ(run(count), std::nullopt);
    searches = count.Calls(FaultOp::Search);
  }
  ASSERT_GT(searches, 2);
  // Every search of a clean run, failing in turn with a device fault: the
  // run ends with that code, or finds its answer another way and
  // completes; it never takes the failure for "nothing there".
  for (int nth = 1; nth <= searches; ++nth) {
    SCOPED_TRACE(nth);
    FakePlatform door;
    makeDoor(door);
    FaultyPlatform faulty(door);
    faulty.FailCall(FaultOp::Search, nth, RtWriteProtected + 12);
    const std::optional<int> exit = run(faulty);
    EXPECT_EQ(door.ErrorOut.find("No messages"), std::string::npos) << door.ErrorOut;
    if (exit == std::nullopt) {
      EXPECT_EQ(door.FileNames(), std::vector<std::string>{"MYBBS.REP"});
    } else {
      EXPECT_EQ(*exit, RtWriteProtected + 12);
      EXPECT_FALSE(door.HasFile("MYBBS.REP"));
      EXPECT_NE(door.HasFile("VXPOST\\A.MSG"), door.HasFile("MYBBS.MSG"));
    }
  }
}

class CommandTest : public ExportTest {
 protected:
  int Command(std::vector<std::string> args) { return CommandOn(Fake, std::move(args)); }

  // The command on another directory than the fixture's.
  static int CommandOn(FakePlatform& here, std::vector<std::string> args) { return CommandOn(here, here, std::move(args)); }
  // The same, through `platform` (one over `here`).
  static int CommandOn(Platform& platform, FakePlatform& here, std::vector<std::string> args) {
    ScopedPlatform use(&platform);
    here.Args = std::move(args);
    try {
      return ExportCommand();
    } catch (const ProgramHalt& h) {
      return h.ExitCode;
    }
  }
};

TEST_F(CommandTest, UsageForTheHelpOptionsOnStandardOutput) {
  for (std::vector<std::string> args : {std::vector<std::string>{"-h"}, {"--help"}, {"/?"}}) {
    Fake.ConsoleOut.clear();
    EXPECT_EQ(Command(args), 0);
    EXPECT_EQ(Fake.ConsoleOut, UsageText());
  }
  EXPECT_TRUE(Fake.Runs.empty());
}

TEST_F(CommandTest, VersionIsOneLineWithTheNameAsItIsTyped) {
  EXPECT_EQ(Command({"--version"}), 0);
  EXPECT_EQ(Fake.ConsoleOut.substr(0, 7), "vxpack ");
  EXPECT_EQ(Fake.ConsoleOut.find('\n'), Fake.ConsoleOut.size() - 1);
}

// A search in the door directory that fails (an I/O error, a refusal)
// ends the run with its code and a line that names the door directory and
// the reason, and the listing ends so too or says so and foretells the
// code: never "not there", on which a run would decide wrongly.  (Where
// the answer changes no decision, the run ends as a clean one does.)
// Every search and look in the door directory that a run and a listing
// make fails in turn, in doors that reach each stage.
TEST_F(CommandTest, AFailedSearchOfTheDoorDirectoryNamesIt) {
  struct Door {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Files;
  };
  const std::string waiting = TestZip({{"MYBBS.MSG", EarlierPacket()}});
  const Door doors[] = {
      {"new replies", {{"VXPOST\\A.MSG", "one\r\n"}}},
      {"a waiting archive", {{"VXPOST\\A.MSG", "one\r\n"}, {"MYBBS.REP", waiting}}},
      {"a left-over packet", {{"MYBBS.MSG", EarlierPacket()}}},
  };
  auto make = [](FakePlatform& door, const Door& d) {
    door.Display = false;
    door.Env["COMSPEC"] = "C:\\VXCMD.EXE";
    door.AddDirectory("VXPOST");
    for (const auto& [name, bytes] : d.Files) door.AddFile(name, bytes);
    door.OnRun = [&door](const std::string&, const std::string& tail) {
      const std::vector<std::string> w = Words(tail);
      door.AddFile(w[2], TestZip({{w[3], door.FileBytes(w[3])}}));
      return 0;
    };
  };
  // A call in the door directory itself: a name without a directory part.
  auto inTheDoor = [](const FaultyPlatform::Call& call) {
    return (call.Op == FaultOp::Search || call.Op == FaultOp::Lookup) && call.Path.find('\\') == std::string::npos;
  };
  for (const Door& d : doors) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"MYBBS"}, {"--list", "MYBBS"}}) {
      const bool listing = args.front() == "--list";
      struct Point {
        FaultOp Op;
        int Nth;
        std::string Path;
      };
      std::vector<Point> points;
      int cleanExit = 0;
      std::vector<std::string> cleanFiles;
      {
        FakePlatform door;
        make(door, d);
        FaultyPlatform counting(door);
        counting.BeforeCall = [&](const FaultyPlatform::Call& call, int n) {
          if (inTheDoor(call)) points.push_back({call.Op, n, call.Path});
        };
        cleanExit = CommandOn(counting, door, args);
        cleanFiles = door.FileNames();
      }
      EXPECT_FALSE(points.empty()) << d.Name;
      for (const auto& [op, nth, path] : points) {
        for (const int code : {RtWriteProtected + 12, static_cast<int>(DosAccessDenied)}) {
          const std::string trace = std::string(d.Name) + ", " + args.front() + ", " + FaultOpName(op) + " call " +
                                    std::to_string(nth) + " (" + path + ") failing with " + std::to_string(code);
          const std::string named = "he door directory cannot be read (" + CodeInWords(code) + ")";
          FakePlatform door;
          make(door, d);
          FaultyPlatform faulty(door);
          faulty.FailCall(op, nth, code);
          try {
            const int exit = CommandOn(faulty, door, args);
            if (listing) {
              EXPECT_NE(door.ConsoleOut.find("T" + named + ": a run fails on it.\nA run ends with exit code " +
                                             std::to_string(code) + ".\n"),
                        std::string::npos)
                  << trace << "\n" << door.ConsoleOut;
            } else {
              EXPECT_EQ(exit, cleanExit) << trace << "\n" << door.ErrorOut;
              EXPECT_EQ(door.FileNames(), cleanFiles) << trace;
            }
          } catch (const RunTimeError& e) {
            EXPECT_EQ(e.Code, code) << trace;
            const std::string said = RunTimeErrorMessage(e);
            EXPECT_EQ(said.rfind("vxpack: t" + named + "\nRuntime error ", 0), 0u) << trace << "\n" << said;
          }
        }
      }
    }
  }
}

TEST_F(CommandTest, WithoutVxpostTheAlertEndsWithZero) {
  FakePlatform elsewhere;  // a directory without VXPOST
  elsewhere.Display = false;
  ScopedPlatform use(&elsewhere);
  elsewhere.Args = {"MYBBS"};
  EXPECT_EQ(ExportCommand(), 0);
  EXPECT_EQ(elsewhere.ErrorOut, "Either no messages to export or not run from Vellix home directory.\n");
  EXPECT_TRUE(elsewhere.FileNames().empty());
}

// No argument at all and an unknown option are usage errors: what is
// wrong and the usage text on standard error, nothing touched.
TEST_F(CommandTest, NoArgumentOrAnUnknownOptionIsAUsageErrorInAndOutOfTheDoor) {
  struct Case {
    std::vector<std::string> Args;
    std::string Error;
  };
  for (const Case& c : {Case{{"-x", "MYBBS"}, "vxpack: unknown option '-x'\n"},
                        Case{{"MYBBS", "--bogus"}, "vxpack: unknown option '--bogus'\n"},
                        Case{{}, "vxpack: no BBS ID given\n"}}) {
    for (bool door : {true, false}) {
      FakePlatform here;
      here.Display = false;
      if (door) here.AddFile("VXPOST\\A.MSG", "one\r\n");
      const auto before = here.FileNames();
      EXPECT_EQ(CommandOn(here, c.Args), ExitUsageError) << c.Error;
      EXPECT_EQ(here.FileNames(), before);
      EXPECT_TRUE(here.Runs.empty());
      EXPECT_FALSE(here.LockHeld);
      EXPECT_EQ(here.ConsoleOut, "");
      EXPECT_EQ(here.ErrorOut, c.Error + UsageText());
    }
  }
}

// The BBS ID is checked before the door is looked at: the same answer in
// and out of the door, and before the lock is taken.
TEST_F(CommandTest, AnArgumentOfMoreThanOneWordIsAnInvalidBbsIdWhereverItIsRun) {
  struct Case {
    std::string Argument, Shown;
  };
  for (bool door : {true, false}) {
    for (const Case& c : {Case{"MY BBS", "MY BBS"}, Case{"MYBBS\t", "MYBBS\\x09"}, Case{"A\x01", "A\\x01"},
                          Case{"MYBBSNAME X", "MYBBSNAME X"}, Case{"", ""}}) {
      FakePlatform here;
      here.Display = false;
      if (door) here.AddFile("VXPOST\\A.MSG", "one\r\n");
      EXPECT_EQ(CommandOn(here, {c.Argument, "ignored"}), ExitInvalidBbsId) << c.Argument;
      EXPECT_NE(here.ErrorOut.find("\"" + c.Shown + "\" is not a valid BBS ID"), std::string::npos) << here.ErrorOut;
      EXPECT_EQ(here.ErrorOut.find("Vellix home directory"), std::string::npos) << here.ErrorOut;
      EXPECT_FALSE(here.LockHeld);
      EXPECT_EQ(here.FileNames(), door ? std::vector<std::string>{"VXPOST\\A.MSG"} : std::vector<std::string>{});
    }
  }
}

TEST_F(CommandTest, OnlyTheFirstArgumentCounts) {
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  EXPECT_EQ(Command({"mybbs", "other"}), 0);
  ASSERT_EQ(Fake.Runs.size(), 1u);
  EXPECT_EQ(Fake.Runs[0].Tail, "/C PKZIP MYBBS.REP MYBBS.MSG");
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines(1,1));
}

}  // namespace
