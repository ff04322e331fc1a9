// Whole runs of the program on the Linux platform in a scratch directory,
// with the command interpreter and the archiver really run, in which one
// file operation fails: for every call of every file operation that a
// clean run makes, and every error code that call can meet.  After each
// run nothing may be lost, mangled or doubled, nothing but the packet, the
// archive and the replies may change, and clean runs must finish the job.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

#include "export/door/TakenReplies.h"
#include "export/testing/PacketFixture.h"
#include "export/testing/RobustnessFixture.h"
#include "platform/DosErrors.h"
#include "platform/posix/PosixPlatform.h"

using namespace robustness;

namespace {

// A door set up before a run.
struct Scenario {
  const char* Name;
  Sources Replies;          // in VXPOST
  Sources Earlier;          // replies already in a packet or archive
  std::function<void()> Prepare;
};

// The replies of an earlier run, already in a packet: one message, whose
// source is gone.
const Sources EarlierReplies = {{"EARLIER.MSG", ReplyText(900, 3)}};

std::string EarlierPacket(bool cutShortTail) {
  using namespace packet_fixture;
  HeaderBytes h;
  std::vector<std::string> lines = TextLinesOf(EarlierReplies.begin()->second);
  h.Blocks = static_cast<unsigned>(1 + TextRecords(lines).size() / 128);
  std::string packet = BbsIdRecord(Bbs) + Message(h, lines);
  // A crash in the middle of the next message: its placeholder header and
  // part of a text record.
  if (cutShortTail) packet += Zeros(128) + "Reply 1 line 0 cut";
  return packet;
}

// An archive from an earlier run, made by the real archiver.
void MakeWaitingArchive() {
  WriteFile(PacketName, EarlierPacket(false));
  ChildRun run;
  run.Argv = {BuiltProgram("pkzip"), ArchiveName, PacketName};
  ChildOutcome o = RunChild(run);
  ASSERT_EQ(o.Status, 0) << o.Err;
  std::remove(PacketName);
}

// The packed DOS date and time of a moment, local time, as the search
// gives it for an entry.
std::uint32_t DosTimeOf(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  const auto date = static_cast<std::uint32_t>((local.tm_year + 1900 - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  const auto time = static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return date << 16 | time;
}

// A run killed between the flush of the earlier reply's message and the
// deletion of its source: the message is whole in the packet, the source
// still in VXPOST, and the record of taken replies names it.
void KilledBeforeTheDeletion() {
  const auto& [name, text] = *EarlierReplies.begin();
  WriteFile(PacketName, EarlierPacket(false));
  WriteFile("VXPOST/" + name, text);
  const std::time_t modified = 999'999'000;
  SetModified("VXPOST/" + name, modified);
  char time[16];
  std::snprintf(time, sizeof time, "%08X", static_cast<unsigned>(DosTimeOf(modified)));
  WriteFile("MYBBS.TKN", "VXPACK TAKEN 1\n0 " + std::to_string(text.size()) + " " + time + " " + name + "\n");
}

std::vector<Scenario> Scenarios() {
  return {
      {"a run killed before it deleted a reply it took", MakeReplies(2), EarlierReplies, KilledBeforeTheDeletion},
      {"three replies", MakeReplies(3), {}, [] {}},
      // Killed in the middle of a message of the batch the record begun.
      {"packet cut short by a crash", MakeReplies(3), EarlierReplies,
       [] {
         WriteFile(PacketName, EarlierPacket(true));
         WriteFile("MYBBS.TKN", "VXPACK TAKEN 3\nFROM " + std::to_string(EarlierPacket(false).size()) + "\n");
       }},
      {"archive still waiting", MakeReplies(2), EarlierReplies, [] { MakeWaitingArchive(); }},
  };
}

// Files no run may touch.
void WriteBystanders() {
  WriteFile("VXPOST/NOTES.TXT", "not a reply\r\n");
  WriteFile("OTHERBBS.MSG", std::string(256, 'o'));
  WriteFile("OTHERBBS.REP", "PK not really");
}

struct RunResult {
  int Exit = -1;
  std::vector<FaultyPlatform::Call> Log;
  std::array<int, FaultOpCount> Calls{};
  std::string Errors;
};

RunResult RunOnce(FaultOp op, int nth, int code) {
  RunResult r;
  InProcessRun run(&r.Errors);
  FaultyPlatform& faulty = run.Faulty;
  faulty.FailCall(op, nth, code);
  r.Exit = run.Run();
  r.Log = faulty.Log();
  r.Calls = faulty.AllCalls();
  if (code != 0) {
    EXPECT_TRUE(faulty.Fired()) << "the fault was never reached";
  }
  return r;
}

bool IsReplySource(const Scenario& s, const std::string& path) {
  for (const auto& [name, text] : s.Replies)
    if (path == "VXPOST/" + name || path == "VXPOST\\" + name) return true;
  return false;
}

bool IsEarlierSource(const Scenario& s, const std::string& path) {
  for (const auto& [name, text] : s.Earlier)
    if (path == "VXPOST/" + name || path == "VXPOST\\" + name) return true;
  return false;
}

// The exit codes the run may end with when the call `failed` answered
// `code`: a failure in the conversion ends the run with its code, one
// after the archiver's run (reading the archive back) a failed packing; a
// reply that cannot be read or deleted is left in VXPOST, the message file that
// cannot be deleted after packing is a warning; a failed search ends the
// run with its code unless the answer was found another way; a write error
// on the packet may be met again by taking the reply once more.
std::set<int> ExpectedExits(const Scenario& s, const RunResult& r, int code, int cleanExit) {
  std::size_t failed = 0, archiver = r.Log.size();
  for (std::size_t i = 0; i < r.Log.size(); ++i) {
    if (r.Log[i].Failed) failed = i;
    if (r.Log[i].Op == FaultOp::RunProgram && archiver == r.Log.size()) archiver = i;
  }
  switch (r.Log[failed].Op) {
    case FaultOp::Delete:
      if (IsReplySource(s, r.Log[failed].Path)) return {ExitRepliesLeft};
      // The source of a reply a killed run took: its message goes back out
      // of the packet, and the run converts it again.
      if (IsEarlierSource(s, r.Log[failed].Path)) return {cleanExit};
      return failed > archiver ? std::set<int>{cleanExit} : std::set<int>{code};
    case FaultOp::RunProgram: return {ExitPackingFailed};
    case FaultOp::Search: return {cleanExit, code};
    // A failed look at an entry, as the search hands it out or as a file
    // is looked for, ends the run with its code, whatever it was for.
    case FaultOp::Lookup: return {code};
    // A look at a reply before it is taken that fails leaves the open to
    // decide, and one just before its deletion ends the run; one of its
    // open handle is part of reading it, which leaves the reply in VXPOST.
    case FaultOp::IdentityOf:
      if (IsReplySource(s, r.Log[failed].Path)) return {ExitRepliesLeft};
      if (IsEarlierSource(s, r.Log[failed].Path)) return {code, ExitRepliesLeft};
      return {cleanExit, code};
    case FaultOp::IdentityAt: return {cleanExit, code};
    // A flush of the door directory once an archive holds the packet:
    // before the packet's deletion the packet is kept, after it the run
    // ends with the flush's code.
    case FaultOp::SyncDirectory:
      if (r.Log[failed].Path == ArchiveName) return {ExitPackingFailed};
      if (failed > 0 && r.Log[failed - 1].Op == FaultOp::Delete && r.Log[failed - 1].Path == PacketName)
        return {code};
      if (failed > archiver) return {ExitPackingFailed, cleanExit};
      return {code};
    // Reading the archive back: a failure makes the packing count as
    // failed, unless the check proves the archive whole without the data
    // of that call (minizip reads the end of the archive twice over).
    default:
      if (failed > archiver) return {ExitPackingFailed, cleanExit};
      // A reply that cannot be read is left in VXPOST, and the run goes on.
      if (IsReplySource(s, r.Log[failed].Path)) return {ExitRepliesLeft};
      // The source of a reply a killed run took is read to settle the
      // record, where a failure ends the run, and read again when it is
      // converted once more, where it is left like any other.
      if (IsEarlierSource(s, r.Log[failed].Path)) return {code, ExitRepliesLeft};
      // A write error on the packet while earlier replies wait for their
      // flush: they are taken, which makes room, and the reply is tried
      // once more.
      if (code == RtDiskWriteError && r.Log[failed].Path == PacketName) return {code, cleanExit};
      return {code};
  }
}

struct SweepFigures {
  int Points = 0, Runs = 0;
  std::string PerOperation;  // "open 12, read 140, ..."
};

void Sweep(const Scenario& s, SweepFigures& figures) {
  Sources all = s.Replies;
  all.insert(s.Earlier.begin(), s.Earlier.end());

  // The calls of a clean run.
  RunResult clean;
  int cleanExit = 0;
  {
    TempDir dir{TempDir::Enter};
    WriteDoor(s.Replies);
    WriteBystanders();
    s.Prepare();
    clean = RunOnce(FaultOp::Open, 0, 0);
    cleanExit = clean.Exit;
    ASSERT_TRUE(cleanExit == 0 || cleanExit == ExitReplyPacketWaiting) << s.Name << ": clean run ended with " << cleanExit
                                                                      << "\n" << clean.Errors;
  }
  for (const FaultOperation& operation : FaultOperations) {
    const FaultOp op = operation.Op;
    const std::size_t o = static_cast<std::size_t>(op);
    // Console output is no file: what a failed line does to a run is the
    // console's own tests' matter.
    if (op == FaultOp::WriteConsole) continue;
    if (clean.Calls[o] > 0)
      figures.PerOperation += (figures.PerOperation.empty() ? "" : ", ") + std::string(FaultOpName(op)) + " " +
                              std::to_string(clean.Calls[o]);
    for (int nth = 1; nth <= clean.Calls[o]; ++nth) {
      ++figures.Points;
      for (int code : operation.Codes) {
        ++figures.Runs;
        const std::string trace = std::string(s.Name) + ", " + FaultOpName(op) + " call " + std::to_string(nth) +
                                  " failing with " + std::to_string(code);
        TempDir dir{TempDir::Enter};
        WriteDoor(s.Replies);
        WriteBystanders();
        s.Prepare();
        const auto before = Snapshot();

        RunResult r = RunOnce(op, nth, code);
        const auto after = Snapshot();
        std::size_t failed = 0;
        while (failed < r.Log.size() && !r.Log[failed].Failed) ++failed;
        ASSERT_LT(failed, r.Log.size()) << trace;
        const FaultyPlatform::Call& call = r.Log[failed];
        EXPECT_TRUE(ExpectedExits(s, r, code, cleanExit).count(r.Exit))
            << trace << " (" << call.Path << "): exit code " << r.Exit << "\n" << r.Errors;

        // Only the packet and the archive may change; a reply may go, but
        // never change.
        auto allowed = [&](const std::string& name) {
          if (name == PacketName || name == ArchiveName || name == "VXPOST" || name == "MYBBS.TKN" ||
              name == "MYBBS.HDR")
            return true;
          const bool earlier = name.rfind("VXPOST/", 0) == 0 && s.Earlier.count(name.substr(7));
          return (IsReplySource(s, name) || earlier) && !after.count(name);
        };
        EXPECT_EQ(Touched(before, after, allowed), std::vector<std::string>{}) << trace;
        // The packet walks cleanly, unless the run left the one a crash
        // cut short as it found it, or emptied one it could not delete
        // after packing it.
        if (after.count(PacketName) && !after.at(PacketName).Bytes.empty() &&
            !(before.count(PacketName) && before.at(PacketName) == after.at(PacketName))) {
          packet_walk::PacketWalk w = packet_walk::WalkPacket(after.at(PacketName).Bytes, Bbs);
          EXPECT_TRUE(w.Ok) << trace << ": the packet left behind: " << w.Fault;
        }

        Tally tally(all);
        // The faulty run ended by itself, so it knew what became of a
        // packing it began: no run after it may have to ask.
        auto cleanRun = [&] {
          const int exit = RunOnce(FaultOp::Open, 0, 0).Exit;
          EXPECT_NE(exit, ExitPackingCutOff) << trace << " (" << call.Path << "): a run after it asks whether "
                                             << PacketName << " was packed";
          return exit;
        };
        EXPECT_EQ(FinishAndCount(cleanRun, s.Replies, tally), "") << trace;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace

TEST(FaultInjection, EveryFailedFileOperationLosesNothing) {
  for (const Scenario& s : Scenarios()) {
    SweepFigures figures;
    Sweep(s, figures);
    std::printf("[ figures  ] %s: %d calls failed in turn (%s), %d faulty runs\n", s.Name, figures.Points,
                figures.PerOperation.c_str(), figures.Runs);
    if (::testing::Test::HasFailure()) return;
  }
}
