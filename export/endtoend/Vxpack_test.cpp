// vxpack run as a user runs it: a process in a door directory, with its
// standard input from /dev/null and its output to files (no terminal, so
// alerts come as one line on standard error), the archiver found beside it.
#include <sys/stat.h>
#include <unzip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <utility>

#include "common/IgnoringCase.h"
#include "export/ExportCommand.h"
#include "export/ExportMessages.h"
#include "export/testing/VxpackChild.h"
#include "platform/testing/RunChild.h"
#include "platform/testing/TempDir.h"

namespace {

// The closing lines, then what the packet holds: `email` of its `replies`
// to conference 0.
std::string ClosingLines(const std::string& id, int replies, int email) {
  const int conferences = replies - email;
  return "\n" + id + ".REP has been created in your Vellix directory.  It is ready\nfor importation into your BBS.\n" +
         id + ".REP holds " + std::to_string(replies) + (replies == 1 ? " reply: " : " replies: ") +
         std::to_string(conferences) + (conferences == 1 ? " to a conference, " : " to conferences, ") +
         std::to_string(email) + (email == 1 ? " e-mail.\n" : " e-mails.\n");
}

// --- The expected packet, built from the file layout alone -------------

std::string Field(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = FoldCase(c);
  return s;
}

struct Stamps {
  std::string Date, Time;  // MM-DD-YY and HH:MM
};

Stamps StampsNow() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char date[64], time[64];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
  std::snprintf(time, sizeof time, "%02d:%02d", local.tm_hour, local.tm_min);
  return {date, time};
}

struct Reply {
  std::string To, From, Subject;
  std::string Date, Time;  // empty: the run's stamps
  std::uint16_t Conference = 0;
  std::string Text;        // the lines, each ended by 0xE3
};

std::string BbsIdRecord(const std::string& id) { return Field(id, 128); }

std::string MessageRecords(const Reply& r, const Stamps& run) {
  const std::size_t textRecords = (r.Text.size() + 127) / 128;
  std::string date = run.Date;
  date.replace(0, r.Date.size(), r.Date);
  std::string time = run.Time;
  time.replace(0, r.Time.size(), r.Time);
  std::string h = r.Conference == 0 ? "*" : " ";
  h += Field(std::to_string(r.Conference), 7);
  h += date;
  h += time;
  h += Field(Upper(r.To), 25);
  h += Field(Upper(r.From), 25);
  h += Field(r.Subject, 25);
  h += std::string(12, ' ');
  h += std::string(8, '\0');
  h += Field(std::to_string(textRecords + 1), 6);
  h += 'a';
  h += static_cast<char>(r.Conference & 0xFF);
  h += static_cast<char>(r.Conference >> 8);
  h += std::string(3, '\0');
  std::string text = r.Text;
  text.resize(textRecords * 128, ' ');
  return h + text;
}

// Compares record by record; a record may match the packet built with the
// stamps taken before the run or with those taken after it.
::testing::AssertionResult SamePacket(const std::string& actual, const std::string& before,
                                      const std::string& after) {
  if (actual.size() != before.size())
    return ::testing::AssertionFailure() << "packet of " << actual.size() << " bytes, expected " << before.size();
  for (std::size_t r = 0; r * 128 < actual.size(); ++r) {
    std::string record = actual.substr(r * 128, 128);
    if (record != before.substr(r * 128, 128) && record != after.substr(r * 128, 128))
      return ::testing::AssertionFailure() << "record " << r << " differs";
  }
  return ::testing::AssertionSuccess();
}

// --- Reading the archive back -------------------------------------------

struct Entry {
  std::string Name, Data;
};

std::vector<Entry> Unzip(const std::string& path) {
  std::vector<Entry> entries;
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) return entries;
  for (int step = unzGoToFirstFile(zip); step == UNZ_OK; step = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[256] = {};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    Entry e{name, {}};
    if (unzOpenCurrentFile(zip) != UNZ_OK) break;
    char chunk[8192];
    for (int n; (n = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0;) e.Data.append(chunk, n);
    if (unzCloseCurrentFile(zip) != UNZ_OK) e.Name += " (CRC error)";
    entries.push_back(std::move(e));
  }
  unzClose(zip);
  return entries;
}

// --- The door directory --------------------------------------------------

class VxpackRun : public ::testing::Test {
 protected:
  TempDir Door;
  Stamps Before, After;

  void AddVxpost() { ::mkdir((Door / "VXPOST").c_str(), 0755); }

  // A reply written `age` seconds ago, so that the order is fixed.
  void AddReply(const std::string& name, const std::string& bytes, int age) {
    AddVxpost();
    const std::string path = Door / ("VXPOST/" + name);
    WriteFile(path, bytes);
    SetAge(path, age);
  }

  static void SetAge(const std::string& path, int age) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= age;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }

  ChildOutcome Vxpack(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {},
                      bool asNobody = false) {
    const ChildRun run = VxpackChild(Door.Path, args, std::move(env), asNobody);
    Before = StampsNow();
    ChildOutcome outcome = RunChild(run);
    After = StampsNow();
    return outcome;
  }

  // Every path under the door, with its bytes, to show that nothing moved.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Door.Path)) {
      std::string rel = e.path().string().substr(Door.Path.size() + 1);
      all[rel] = e.is_regular_file() ? ReadFile(e.path()) : "<dir>";
    }
    return all;
  }

  std::vector<std::string> Names(const std::string& dir = "") const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? Door.Path : Door / dir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The packet in the archive, which must hold it as its only entry.
  std::string PackedMessages(const std::string& id) {
    std::vector<Entry> entries = Unzip(Door / (id + ".REP"));
    EXPECT_EQ(entries.size(), 1u);
    if (entries.size() != 1) return {};
    EXPECT_EQ(entries[0].Name, id + ".MSG");
    return entries[0].Data;
  }

  std::string Expected(const std::string& id, const std::vector<Reply>& replies, const Stamps& stamps,
                       const std::string& earlier = {}) {
    std::string packet = earlier.empty() ? BbsIdRecord(id) : earlier;
    for (const Reply& r : replies) packet += MessageRecords(r, stamps);
    return packet;
  }
};

TEST_F(VxpackRun, UsageForNoArgumentAndTheHelpOptions) {
  for (std::vector<std::string> args : {std::vector<std::string>{"-h"}, {"--help"}, {"/?"}}) {
    ChildOutcome r = Vxpack(args);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, UsageText());
    EXPECT_EQ(r.Err, "");
  }
  // Without an argument the usage text is an error, for a script to see.
  ChildOutcome none = Vxpack({});
  EXPECT_EQ(none.Status, 2);
  EXPECT_EQ(none.Out, "");
  EXPECT_EQ(none.Err, "vxpack: no BBS ID given\n" + UsageText());
  ChildOutcome v = Vxpack({"--version"});
  EXPECT_EQ(v.Status, 0);
  EXPECT_EQ(v.Out, "vxpack " VXPACK_VERSION "\n");
  EXPECT_TRUE(Names().empty());
}

// What cron gets from a quiet run: nothing at all when there is nothing to
// export and when the packet is made.
TEST_F(VxpackRun, AQuietRunIsSilentWhenAllIsWell) {
  AddVxpost();
  ChildOutcome empty = Vxpack({"-q", "mybbs"});
  EXPECT_EQ(empty.Status, 0);
  EXPECT_EQ(empty.Out + empty.Err, "");
  AddReply("a.msg", ":::HEADER:::\r\nsysop\r\n\r\n\r\n\r\n\r\n0\r\none\r\n", 10);  // draws no warning
  ChildOutcome packed = Vxpack({"mybbs", "--quiet"});
  EXPECT_EQ(packed.Status, 0);
  EXPECT_EQ(packed.Out + packed.Err, "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"MYBBS.REP", "VXPOST"}));
}

// Standard output closed, or on a full disk: the packet is made all the
// same, and standard error says so, with an exit code of its own rather
// than a bare run-time error.
TEST_F(VxpackRun, StandardOutputClosedOrFullIsAFailedReportWithThePacketMade) {
  const struct {
    const char* Redirection;
    const char* Said;
  } cases[] = {{">&-", "vxpack: MYBBS.REP was made; standard output: bad file descriptor\n"},
               {">/dev/full", "vxpack: MYBBS.REP was made; standard output: write error or disk full\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Redirection);
    std::filesystem::remove(Door / "MYBBS.REP");
    AddReply("a.msg", "one\r\n", 10);
    ChildRun run;
    run.Argv = {"/bin/sh", "-c", std::string("exec \"$0\" mybbs ") + c.Redirection, BuiltProgram("vxpack")};
    run.Directory = Door.Path;
    run.Env.emplace("COMSPEC", std::nullopt);
    const ChildOutcome r = RunChild(run);
    EXPECT_EQ(r.Status, ExitReportFailed);
    // The run's last word, after any warning about the reply itself.
    const std::string said = c.Said;
    EXPECT_EQ(r.Err.substr(r.Err.size() - std::min(r.Err.size(), said.size())), said) << r.Err;
    EXPECT_EQ(Names(), (std::vector<std::string>{"MYBBS.REP", "VXPOST"}));
    EXPECT_EQ(PackedMessages("MYBBS").size(), 3u * 128);
  }
}

TEST_F(VxpackRun, ThreeRepliesMakeOnePacketInTheOrderTheyWereWritten) {
  AddReply("c.msg", "Hello there\r\nSecond line\r\n", 30);
  AddReply("A.MSG",
           ":::HEADER:::\r\njohn doe\r\nSysop\r\nlower case subject\r\n1994-01-02\r\n10:00\r\n12\r\nbody line\r\n", 20);
  AddReply("b.Msg", std::string(300, 'x') + "\r\nend\r\n", 10);

  ChildOutcome r = Vxpack({"mybbs"});

  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, ClosingLines("MYBBS", 3, 2));
  // The two without header block are e-mail to nobody: packed, and named.
  EXPECT_EQ(r.Err, "vxpack: warning: VXPOST/c.msg: no addressee for e-mail (conference 0); most BBSes drop such a message\n"
                   "vxpack: warning: VXPOST/b.Msg: no addressee for e-mail (conference 0); most BBSes drop such a message\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"MYBBS.REP", "VXPOST"}));
  EXPECT_TRUE(Names("VXPOST").empty());
  const std::vector<Reply> replies = {
      {"", "", "", "", "", 0, "Hello there\xE3Second line\xE3"},
      {"john doe", "Sysop", "lower case subject", "01-02-94", "10:00", 12, "body line\xE3"},
      {"", "", "", "", "", 0, std::string(255, 'x') + "\xE3" + std::string(45, 'x') + "\xE3" + "end\xE3"},
  };
  EXPECT_TRUE(SamePacket(PackedMessages("MYBBS"), Expected("MYBBS", replies, Before),
                         Expected("MYBBS", replies, After)));
}

TEST_F(VxpackRun, OnlyTheFirstArgumentCountsAndIsCutToEight) {
  AddReply("a.msg", "hi\r\n", 10);
  ChildOutcome r = Vxpack({"mybbsname", "other"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, ClosingLines("MYBBSNAM", 1, 1));
  EXPECT_EQ(Names(), (std::vector<std::string>{"MYBBSNAM.REP", "VXPOST"}));
  EXPECT_EQ(PackedMessages("MYBBSNAM").substr(0, 128), BbsIdRecord("MYBBSNAM"));
}

TEST_F(VxpackRun, WithoutVxpostTheAlertLineEndsWithZero) {
  ChildOutcome r = Vxpack({"MYBBS"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "Either no messages to export or not run from Vellix home directory.\n");
  EXPECT_TRUE(Names().empty());
}

TEST_F(VxpackRun, EmptyVxpostMakesNoPacketAndRunsNoArchiver) {
  AddVxpost();
  // An interpreter that leaves a mark when it is started at all.
  const std::string marker = Door / "interpreter";
  WriteFile(marker, "#!/bin/sh\n: > \"$0.ran\"\n");
  ::chmod(marker.c_str(), 0755);
  ChildOutcome r = Vxpack({"MYBBS"}, {{"COMSPEC", marker}});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "No messages to export.\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"VXPOST", "interpreter"}));
}

TEST_F(VxpackRun, LeftOverMessageFileIsAppendedToPackedAndDeleted) {
  const Reply old = {"sysop", "me", "Earlier", "01-01-94", "09:00", 3, "from before\xE3"};
  const std::string earlier = BbsIdRecord("MYBBS") + MessageRecords(old, {"", ""});
  WriteFile(Door / "mybbs.msg", earlier);
  AddReply("new.msg", "new one\r\n", 10);

  ChildOutcome r = Vxpack({"MYBBS"});

  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, ClosingLines("MYBBS", 2, 1));
  EXPECT_EQ(Names(), (std::vector<std::string>{"MYBBS.REP", "VXPOST"}));
  const std::vector<Reply> added = {{"", "", "", "", "", 0, "new one\xE3"}};
  EXPECT_TRUE(SamePacket(PackedMessages("MYBBS"), Expected("MYBBS", added, Before, earlier),
                         Expected("MYBBS", added, After, earlier)));
}

TEST_F(VxpackRun, RepliesThatCannotBeConvertedAreLeftAndTheOthersPacked) {
  // The two it packs are e-mail to the sysop, which draws no warning.
  const std::string toSysop = ":::HEADER:::\r\nsysop\r\n\r\n\r\n\r\n\r\n0\r\n";
  AddReply("a.msg", toSysop + "first\r\n", 50);
  ::mkdir((Door / "VXPOST/DIR.MSG").c_str(), 0755);
  SetAge(Door / "VXPOST/DIR.MSG", 40);
  // A FIFO is never opened, so the run never waits for a writer.
  ::mkfifo((Door / "VXPOST/FIFO.MSG").c_str(), 0644);
  SetAge(Door / "VXPOST/FIFO.MSG", 35);
  AddReply("LOCKED.MSG", "secret\r\n", 30);
  ::chmod((Door / "VXPOST/LOCKED.MSG").c_str(), 0);
  AddReply("NUM.MSG", ":::HEADER:::\r\na\r\nb\r\nc\r\n\r\n\r\n12x\r\n", 20);
  AddReply("b.msg", toSysop + "last\r\n", 10);
  // Root reads the locked file all the same: it is run as nobody, for
  // whom permissions hold.
  ::chmod(Door.Path.c_str(), 0777);
  ::chmod((Door / "VXPOST").c_str(), 0777);

  ChildOutcome r = Vxpack({"MYBBS"}, {}, true);

  EXPECT_EQ(r.Status, 243) << r.Err;
  EXPECT_EQ(r.Out, ClosingLines("MYBBS", 2, 2) + "4 replies were left in VXPOST; the warnings say why.\n");
  auto left = [](const std::string& name, const std::string& why) {
    return "vxpack: warning: VXPOST/" + name + " cannot be converted (" + why + "), so it is left in VXPOST.\n";
  };
  EXPECT_EQ(r.Err, left("DIR.MSG", "not a regular file (a directory)") +
                       left("FIFO.MSG", "not a regular file (a FIFO or a device)") +
                       left("LOCKED.MSG", "permission denied") +
                       left("NUM.MSG", "the conference number is not a number"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"MYBBS.REP", "VXPOST"}));
  EXPECT_EQ(Names("VXPOST"), (std::vector<std::string>{"DIR.MSG", "FIFO.MSG", "LOCKED.MSG", "NUM.MSG"}));
  const std::vector<Reply> both = {{"sysop", "", "", "", "", 0, "first\xE3"}, {"sysop", "", "", "", "", 0, "last\xE3"}};
  EXPECT_TRUE(SamePacket(PackedMessages("MYBBS"), Expected("MYBBS", both, Before), Expected("MYBBS", both, After)));
}

TEST_F(VxpackRun, ArchiverThatDoesNothingLeavesTheRepliesInTheMessageFile) {
  AddReply("a.msg", "one\r\n", 20);
  AddReply("b.msg", "two\r\n", 10);

  ChildOutcome r = Vxpack({"MYBBS"}, {{"COMSPEC", "/bin/true"}});

  EXPECT_EQ(r.Status, 242);
  EXPECT_EQ(r.Out, "");
  EXPECT_NE(r.Err.find("kept in MYBBS.MSG"), std::string::npos) << r.Err;
  EXPECT_EQ(Names(), (std::vector<std::string>{"MYBBS.MSG", "VXPOST"}));
  EXPECT_TRUE(Names("VXPOST").empty());
  const std::string kept = ReadFile(Door / "MYBBS.MSG");
  const std::vector<Reply> both = {{"", "", "", "", "", 0, "one\xE3"}, {"", "", "", "", "", 0, "two\xE3"}};
  EXPECT_TRUE(SamePacket(kept, Expected("MYBBS", both, Before), Expected("MYBBS", both, After)));

  // With the archiver back, the next run packs them though VXPOST is empty.
  ChildOutcome again = Vxpack({"MYBBS"});
  EXPECT_EQ(again.Status, 0) << again.Err;
  EXPECT_EQ(again.Out, ClosingLines("MYBBS", 2, 2));
  EXPECT_EQ(again.Err, "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"MYBBS.REP", "VXPOST"}));
  EXPECT_EQ(PackedMessages("MYBBS"), kept);
}

struct WaitingCase {
  const char* What;
  bool NewReply;
  bool PackedLeftover;  // MYBBS.MSG as the archive holds it, from a run cut off after packing
  int Status;
};

class WaitingArchive : public VxpackRun, public ::testing::WithParamInterface<WaitingCase> {};

TEST_P(WaitingArchive, IsNeverOverwritten) {
  const WaitingCase& c = GetParam();
  AddReply("first.msg", "first\r\n", 30);
  ASSERT_EQ(Vxpack({"MYBBS"}).Status, 0);
  const std::string archive = ReadFile(Door / "MYBBS.REP");
  if (c.PackedLeftover) WriteFile(Door / "MYBBS.MSG", PackedMessages("MYBBS"));
  if (c.NewReply) AddReply("second.msg", "second\r\n", 10);

  ChildOutcome r = Vxpack({"MYBBS"});

  EXPECT_EQ(r.Status, c.Status);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, c.Status == 0
                       ? "No messages to export.\nvxpack: MYBBS.REP is still waiting to be imported into your BBS.\n"
                       : "MYBBS.REP is still waiting: import it into your BBS or move it first.\n");
  EXPECT_EQ(ReadFile(Door / "MYBBS.REP"), archive);
  EXPECT_EQ(Names(), (std::vector<std::string>{"MYBBS.REP", "VXPOST"}));
  EXPECT_EQ(Names("VXPOST"), c.NewReply ? std::vector<std::string>{"second.msg"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitingArchive,
                         ::testing::Values(WaitingCase{"NewReply", true, false, 241},
                                           WaitingCase{"PackedLeftoverAlone", false, true, 0},
                                           WaitingCase{"PackedLeftoverAndNewReply", true, true, 241}),
                         [](const auto& info) { return std::string(info.param.What); });

// Names and subjects from the door are shown in the terminal's character
// set, the PC's characters as UTF-8 where the locale asks for it, and
// never with a control character in them; the packet keeps the bytes.
TEST_F(VxpackRun, NamesAreShownInTheLocalesCharacterSetWithoutControlCharacters) {
  struct Case {
    const char* Locale;
    std::string Name, Subject, Skipped;
  };
  for (const Case& c : {Case{"C.UTF-8", "CAF\xC3\xA9.MSG", "Caf\xC3\xA9", "VXPOST/B\xC3\xA9\\x1B[1m\\.MSG"},
                        Case{"C", "CAF\\x82.MSG", "Caf\\x82", "VXPOST/B\\x82\\x1B[1m\\.MSG"}}) {
    SCOPED_TRACE(c.Locale);
    std::filesystem::remove_all(Door / "VXPOST");
    std::filesystem::remove(Door / "MYBBS.REP");
    AddReply("CAF\x82.MSG", ":::HEADER:::\r\nall\r\nme\r\nCaf\x82\r\n\r\n\r\n0\r\nHi\r\n", 10);
    AddReply("B\x82\x1B[1m\\.MSG", "skipped\r\n", 5);
    const std::map<std::string, std::optional<std::string>> locale = {{"LC_ALL", c.Locale}};

    ChildOutcome list = Vxpack({"--list", "mybbs"}, locale);
    EXPECT_EQ(list.Status, 0) << list.Err;
    EXPECT_NE(list.Out.find("\n" + c.Name + "  "), std::string::npos) << list.Out;
    EXPECT_NE(list.Out.find("  " + c.Subject + "  "), std::string::npos) << list.Out;
    EXPECT_NE(list.Out.find(c.Skipped + " is skipped"), std::string::npos) << list.Out;

    ChildOutcome run = Vxpack({"mybbs"}, locale);
    EXPECT_EQ(run.Status, 243) << run.Err;
    EXPECT_EQ(run.Err.rfind("vxpack: warning: " + c.Skipped + " is skipped", 0), 0u) << run.Err;
    EXPECT_EQ((list.Out + run.Out + run.Err).find('\x1B'), std::string::npos);
    EXPECT_EQ(PackedMessages("MYBBS").substr(128 + 71, 5), "Caf\x82 ");
  }
}

TEST_F(VxpackRun, InvalidBbsIdTouchesNothingInOrOutOfTheDoor) {
  for (bool door : {false, true}) {
    if (door) AddReply("a.msg", "one\r\n", 10);
    const auto before = Contents();
    for (const char* id : {"my.bbs", "a/b", "MY BBS", "my\tbbs"}) {
      ChildOutcome r = Vxpack({id});
      EXPECT_EQ(r.Status, 240) << id << door;
      EXPECT_EQ(r.Out, "");
      EXPECT_EQ(r.Err.rfind("vxpack: \"", 0), 0u) << r.Err;
      EXPECT_NE(r.Err.find("is not a valid BBS ID"), std::string::npos) << r.Err;
    }
    EXPECT_EQ(Contents(), before);
  }
}

TEST_F(VxpackRun, UnknownOptionIsAUsageErrorWhereverItIsRun) {
  for (bool door : {false, true}) {
    if (door) AddReply("a.msg", "one\r\n", 10);
    const auto before = Contents();
    ChildOutcome r = Vxpack({"-x", "MYBBS"});
    EXPECT_EQ(r.Status, 2) << door;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "vxpack: unknown option '-x'\n" + UsageText());
    EXPECT_EQ(Contents(), before);
  }
}

TEST_F(VxpackRun, ListTouchesNothingAndRunsNoArchiver) {
  AddReply("b.msg", ":::HEADER:::\nall\nme\nLinux reply\n\n\n2\none\ntwo\n", 20);
  AddReply("a.msg", "Hello there\r\n", 10);
  const std::string marker = Door / "interpreter";
  WriteFile(marker, "#!/bin/sh\n: > \"$0.ran\"\n");
  ::chmod(marker.c_str(), 0755);
  const auto before = Contents();
  ChildOutcome r = Vxpack({"--list", "mybbs"}, {{"COMSPEC", marker}});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "File   Bytes  To   Subject      Conference  Lines\n"
            "b.msg     44  ALL  Linux reply           2      2\n"
            "a.msg     13                             0      1\n"
            "VXPOST/a.msg: no addressee for e-mail (conference 0); most BBSes drop such a message\n"
            "A run ends with exit code 0.\n");
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(Contents(), before);
}

TEST_F(VxpackRun, AnUnreadableVxpostIsNamedByARunAndTheListing) {
  AddReply("a.msg", "one\r\n", 10);
  // Root reads any directory: it is run as nobody, for whom permissions hold.
  ::chmod(Door.Path.c_str(), 0777);
  ::chmod((Door / "VXPOST").c_str(), 0300);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"MYBBS"}, {"-n", "MYBBS"}}) {
    SCOPED_TRACE(args.size());
    ChildOutcome r = Vxpack(args, {}, true);
    EXPECT_EQ(r.Status, 5) << r.Out << r.Err;
    EXPECT_EQ(r.Err.rfind("vxpack: VXPOST: permission denied\nRuntime error 005 at ", 0), 0u) << r.Err;
  }
  ::chmod((Door / "VXPOST").c_str(), 0755);
  EXPECT_EQ(Names("VXPOST"), std::vector<std::string>{"a.msg"});
  EXPECT_EQ(Names(), std::vector<std::string>{"VXPOST"});
}

TEST_F(VxpackRun, ADoorThatCannotBeWrittenIsNamedByTheListingAndARun) {
  AddReply("a.msg", "one\r\n", 10);
  // Root writes in any directory: it is run as nobody, for whom
  // permissions hold.
  ::chmod((Door / "VXPOST").c_str(), 0777);
  ::chmod(Door.Path.c_str(), 0555);
  ChildOutcome list = Vxpack({"-n", "MYBBS"}, {}, true);
  ChildOutcome run = Vxpack({"MYBBS"}, {}, true);
  ::chmod(Door.Path.c_str(), 0755);
  EXPECT_EQ(list.Status, 0) << list.Err;
  EXPECT_NE(list.Out.find("This directory cannot be written (permission denied): a run fails when it makes "
                          "MYBBS.TKN, before it takes a reply.\n"),
            std::string::npos)
      << list.Out;
  EXPECT_EQ(run.Status, 5) << run.Err;
  EXPECT_EQ(run.Err.rfind("vxpack: cannot write in this directory (MYBBS.TKN: permission denied)\n"
                          "Runtime error 005 at ", 0), 0u)
      << run.Err;
  EXPECT_EQ(Names("VXPOST"), std::vector<std::string>{"a.msg"});
  EXPECT_EQ(Names(), std::vector<std::string>{"VXPOST"});
}

TEST_F(VxpackRun, EmptyComspecCountsAsNotSet) {
  AddReply("a.msg", "one\r\n", 10);
  ChildOutcome r = Vxpack({"MYBBS"}, {{"COMSPEC", ""}});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, ClosingLines("MYBBS", 1, 1));
}

TEST_F(VxpackRun, ReplyThatCannotBeDeletedIsTakenBackAndLeftForTheNextRun) {
  AddReply("a.msg", "one\r\n", 10);
  // The door can be written, its VXPOST cannot; root is run as nobody,
  // for whom permissions hold.
  const bool root = ::geteuid() == 0;
  ::chmod(Door.Path.c_str(), root ? 0777 : 0755);
  ::chmod((Door / "VXPOST").c_str(), root ? 0755 : 0555);

  ChildOutcome r = Vxpack({"MYBBS"}, {}, root);

  EXPECT_EQ(r.Status, 243) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err,
            "vxpack: warning: VXPOST/a.msg could not be deleted (DOS error 5: permission denied), so its message was "
            "taken back out of MYBBS.MSG; it stays in VXPOST for the next run.\n"
            "vxpack: nothing was packed; 1 reply was left in VXPOST; the warnings say why.\n");
  EXPECT_EQ(Names("VXPOST"), std::vector<std::string>{"a.msg"});
  EXPECT_EQ(Names(), std::vector<std::string>{"VXPOST"});

  // Once it can be deleted, the next run takes it, once.
  ::chmod((Door / "VXPOST").c_str(), 0755);
  ChildOutcome again = Vxpack({"MYBBS"});
  EXPECT_EQ(again.Status, 0) << again.Err;
  const std::vector<Reply> one = {{"", "", "", "", "", 0, "one\xE3"}};
  EXPECT_TRUE(SamePacket(PackedMessages("MYBBS"), Expected("MYBBS", one, Before), Expected("MYBBS", one, After)));
}

}  // namespace

// A file operation on the packet that fails inside a conversion ends the
// run with its code and the run-time error line, and leaves the packet
// from before byte for byte as it was and every unconverted reply in
// VXPOST.  Root runs as nobody, for whom the permissions hold.
struct FailingConversion {
  const char* Name;
  void (*Arrange)(const std::string& door);
  int Code;
  const char* Said;  // the line that names the file at fault
};

void PrintTo(const FailingConversion& c, std::ostream* os) { *os << c.Name; }

class ConversionFailure : public VxpackRun, public ::testing::WithParamInterface<FailingConversion> {};

TEST_P(ConversionFailure, EndsWithTheCodeAndLeavesThePacketAsItWas) {
  const bool root = ::geteuid() == 0;
  AddReply("a.msg", "one\r\n", 30);
  AddReply("b.msg", "two\r\n", 20);
  // A packet from an earlier run that could not pack: record 0 and one reply.
  Before = StampsNow();
  const std::string earlier = Expected("MYBBS", {{"", "", "", "", "", 0, "old\xE3"}}, Before);
  WriteFile(Door / "MYBBS.MSG", earlier);
  ::chmod(Door.Path.c_str(), 0777);
  ::chmod((Door / "VXPOST").c_str(), 0777);
  ::chmod((Door / "MYBBS.MSG").c_str(), 0666);
  GetParam().Arrange(Door.Path);
  const auto sources = Names("VXPOST");

  ChildOutcome r = Vxpack({"MYBBS"}, {}, root);

  EXPECT_EQ(r.Status, GetParam().Code) << r.Err;
  EXPECT_EQ(r.Out, "");
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.\n", GetParam().Code);
  EXPECT_NE(r.Err.find(std::string("vxpack: ") + GetParam().Said + "\n"), std::string::npos) << r.Err;
  EXPECT_TRUE(std::regex_search(r.Err, std::regex(line))) << r.Err;
  EXPECT_EQ(ReadFile(Door / "MYBBS.MSG"), earlier);
  EXPECT_EQ(Names("VXPOST"), sources);
  EXPECT_EQ(Names(), (std::vector<std::string>{"MYBBS.MSG", "VXPOST"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionFailure,
    ::testing::Values(
        FailingConversion{"PacketThatCannotBeOpenedForWriting",
                          [](const std::string& door) { ::chmod((door + "/MYBBS.MSG").c_str(), 0444); }, 5,
                          "MYBBS.MSG: permission denied"}),
    [](const auto& info) { return std::string(info.param.Name); });
