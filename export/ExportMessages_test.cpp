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
#include "export/testing/TestZip.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/FaultyPlatform.h"
#include "util/Shell.h"

namespace {

const std::string ClosingLines =
    "\nMYBBS.REP has been created in your Vellix directory.  It is ready\nfor importation into your BBS.\n";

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
      ExportMessages(ShortString<255>(argument));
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
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines);
  EXPECT_EQ(Fake.ErrorOut, "");
  // The deletions in VXPOST are flushed before the archiver runs.
  auto sync = std::find(Fake.Events.begin(), Fake.Events.end(), "sync directory of VXPOST\\*.MSG");
  auto run = std::find(Fake.Events.begin(), Fake.Events.end(), "run C:\\VXCMD.EXE");
  EXPECT_LT(sync, run);
  EXPECT_NE(run, Fake.Events.end());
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
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines);
}

TEST_F(ExportTest, LeftOverMessageFileAloneIsPackedInsteadOfTheAlert) {
  Fake.AddFile("MYBBS.MSG", EarlierPacket());
  EXPECT_EQ(Export("MYBBS"), std::nullopt);
  EXPECT_EQ(PackedAtRun, EarlierPacket());
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"MYBBS.REP"});
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines);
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
                     "could not be started (DOS error 2)"},
        PackingFault{"ArchiverFails",
                     [](FakePlatform& fake, const std::string&) {
                       fake.LastRunExitCode = 1;
                       return 0;
                     },
                     "exit code 1"},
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
                               ? "No messages to export.\n"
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

TEST_F(ExportTest, UndeletableSourcesAreNamedAndTheRunGoesOn) {
  Fake.AddFile("VXPOST\\A.MSG", "kept\r\n");
  Fake.AddFile("VXPOST\\B.MSG", "kept too\r\n");
  Fake.MakeDirectoryReadOnly("VXPOST");
  EXPECT_EQ(Export("MYBBS"), std::nullopt);
  EXPECT_TRUE(Fake.HasFile("VXPOST\\A.MSG"));
  EXPECT_TRUE(Fake.HasFile("VXPOST\\B.MSG"));
  EXPECT_EQ(PackedAtRun.size(), 5u * 128);
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines);
  for (const char* name : {"VXPOST/A.MSG", "VXPOST/B.MSG"})
    EXPECT_NE(Fake.ErrorOut.find(std::string(name) + " could not be deleted (DOS error 5)"), std::string::npos)
        << Fake.ErrorOut;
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
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines);
  EXPECT_NE(Fake.ErrorOut.find("MYBBS.MSG could not be deleted (DOS error 162)"), std::string::npos)
      << Fake.ErrorOut;
}

class CommandTest : public ExportTest {
 protected:
  int Command(std::vector<std::string> args) {
    Fake.Args = std::move(args);
    try {
      return ExportCommand();
    } catch (const ProgramHalt& h) {
      return h.ExitCode;
    }
  }
};

TEST_F(CommandTest, UsageForNoArgumentAndForTheHelpOptions) {
  const std::string afterBanner =
      "\nUSAGE: VXPACK <BBS ID>\n\n"
      "  BBS ID : A 1-8 character word that identifies a particular BBS.\n"
      "           This should be identical to what you have setup in your QWK\n"
      "           mail door.\n";
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-h"}, {"--help"}, {"/?"}}) {
    Fake.ConsoleOut.clear();
    EXPECT_EQ(Command(args), 0);
    const std::string& out = Fake.ConsoleOut;
    ASSERT_GT(out.size(), 8u);
    EXPECT_EQ(out.substr(0, 8), "\nVXPACK ");
    const std::size_t bannerEnd = out.find('\n', 1);
    EXPECT_EQ(out.substr(bannerEnd + 1), afterBanner);
  }
  EXPECT_TRUE(Fake.Runs.empty());
}

TEST_F(CommandTest, VersionIsOneLine) {
  EXPECT_EQ(Command({"--version"}), 0);
  EXPECT_EQ(Fake.ConsoleOut.substr(0, 7), "VXPACK ");
  EXPECT_EQ(Fake.ConsoleOut.find('\n'), Fake.ConsoleOut.size() - 1);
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

TEST_F(CommandTest, UnknownOptionIsAUsageErrorInAndOutOfTheDoor) {
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  const auto before = Fake.FileNames();
  EXPECT_EQ(Command({"-x", "MYBBS"}), ExitUsageError);
  EXPECT_EQ(Fake.FileNames(), before);
  FakePlatform elsewhere;  // a directory without VXPOST
  elsewhere.Display = false;
  ScopedPlatform use(&elsewhere);
  elsewhere.Args = {"MYBBS", "--bogus"};
  EXPECT_EQ(ExportCommand(), ExitUsageError);
  for (const FakePlatform* f : {&Fake, &elsewhere}) {
    EXPECT_TRUE(f->Runs.empty());
    EXPECT_EQ(f->ConsoleOut, "");
    EXPECT_NE(f->ErrorOut.find("vxpack: unknown option '"), std::string::npos) << f->ErrorOut;
    EXPECT_NE(f->ErrorOut.find("\nUSAGE: VXPACK <BBS ID>\n"), std::string::npos) << f->ErrorOut;
  }
}

TEST_F(CommandTest, AnArgumentOfMoreThanOneWordIsAnInvalidBbsId) {
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  struct Case {
    std::string Argument, Shown;
  };
  for (const Case& c : {Case{"MY BBS", "MY BBS"}, Case{"MYBBS\t", "MYBBS\\x09"}, Case{"A\x01", "A\\x01"},
                        Case{"MYBBSNAME X", "MYBBSNAME X"}, Case{"", ""}}) {
    Fake.ErrorOut.clear();
    EXPECT_EQ(Command({c.Argument, "ignored"}), ExitInvalidBbsId) << c.Argument;
    EXPECT_NE(Fake.ErrorOut.find("\"" + c.Shown + "\" is not a valid BBS ID"), std::string::npos) << Fake.ErrorOut;
  }
  EXPECT_EQ(Fake.FileNames(), std::vector<std::string>{"VXPOST\\A.MSG"});
  EXPECT_TRUE(Fake.Runs.empty());
}

TEST_F(CommandTest, OnlyTheFirstArgumentCounts) {
  Fake.AddFile("VXPOST\\A.MSG", "one\r\n");
  EXPECT_EQ(Command({"mybbs", "other"}), 0);
  ASSERT_EQ(Fake.Runs.size(), 1u);
  EXPECT_EQ(Fake.Runs[0].Tail, "/C PKZIP MYBBS.REP MYBBS.MSG");
  EXPECT_EQ(Fake.ConsoleOut, ClosingLines);
}

}  // namespace
