// Runs of vxpack as real processes on one door at the same time: two
// started together, one killed while it holds the door, and one that
// finds the door held by another process.  Every reply must end up in the
// archive exactly once, byte for byte, and each run's exit code and words
// must say what it did and no more.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "export/door/DoorLock.h"
#include "platform/DosErrors.h"
#include "export/testing/RobustnessFixture.h"

using namespace robustness;

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

ChildRun Vxpack(const std::string& comspec = BuiltProgram("vxcmd")) {
  ChildRun run;
  run.Argv = {BuiltProgram("vxpack"), "mybbs"};
  run.Env["COMSPEC"] = comspec;
  run.OwnProcessGroup = true;
  return run;
}

// What a run's exit code and words say it did; anything else is shown as
// it stands.
std::string Said(const ChildOutcome& o) {
  static const std::regex closing(
      "\nMYBBS.REP has been created in your Vellix directory.  It is ready\nfor importation into your BBS.\n"
      "MYBBS.REP holds [0-9]+ repl(y|ies): 0 to conferences, [0-9]+ e-mails?\\.\n");
  if (o.Status == 0 && std::regex_match(o.Out, closing) && o.Err.empty()) return "packed";
  if (o.Status == 0 && o.Out.empty() &&
      o.Err == "No messages to export.\nvxpack: MYBBS.REP is still waiting to be imported into your BBS.\n")
    return "nothing new, the archive waiting";
  if (o.Status == ExitDoorBusy && o.Out.empty() &&
      o.Err == "vxpack: another vxpack run is working in this directory; nothing was done\n")
    return "busy";
  if (o.Status == 255 && o.Out == "^C\n" && o.Err.empty()) return "stopped";
  return "exit " + std::to_string(o.Status) + ", out \"" + o.Out + "\", err \"" + o.Err + "\"";
}

// Imports the archive and answers what is wrong with the door and the
// tally: a reply still waiting, a packet left, a reply not taken exactly
// once.  Empty when nothing is.
std::string EveryReplyOnce(const Sources& replies, Tally& tally) {
  std::string wrong;
  if (int waiting = tally.InVxpost(replies)) wrong += std::to_string(waiting) + " replies still in VXPOST; ";
  if (PathExists(PacketName)) wrong += "a packet is left; ";
  if (PathExists(ArchiveName)) tally.Import();
  for (const std::string& f : tally.Faults) wrong += f + "; ";
  for (const auto& [name, seen] : tally.Seen)
    if (seen != 1) wrong += name + " taken " + std::to_string(seen) + " times; ";
  return wrong;
}

std::size_t EntriesIn(const std::string& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

// Another process's hold on the door: a lock on a descriptor of the test's
// own, which the runs it starts do not inherit.
int HoldDoor() {
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(ConcurrentRuns, TwoRunsStartedTogetherTakeEveryReplyOnce) {
  constexpr int Trials = 10;
  const Sources replies = MakeReplies(2000);
  std::map<std::string, int> outcomes;
  long long slowestPairMs = 0;
  for (int trial = 1; trial <= Trials; ++trial) {
    TempDir dir{TempDir::Enter};
    WriteDoor(replies);
    const auto start = Clock::now();
    StartedChild a = StartChild(Vxpack()), b = StartChild(Vxpack());
    const ChildOutcome oa = WaitChild(a), ob = WaitChild(b);
    slowestPairMs = std::max(slowestPairMs, MsSince(start));
    const std::multiset<std::string> said{Said(oa), Said(ob)};
    for (const std::string& s : said) ++outcomes[s];
    // One run packs everything; the other waits for it and then finds
    // nothing left but its archive, or gives up waiting and says so.
    EXPECT_TRUE(said == (std::multiset<std::string>{"packed", "nothing new, the archive waiting"}) ||
                said == (std::multiset<std::string>{"packed", "busy"}))
        << "trial " << trial << ": " << Said(oa) << " / " << Said(ob);
    Tally tally(replies);
    EXPECT_EQ(EveryReplyOnce(replies, tally), "") << "trial " << trial;
    if (::testing::Test::HasFailure()) break;
  }
  std::string shown;
  for (const auto& [said, n] : outcomes) shown += (shown.empty() ? "" : ", ") + said + " " + std::to_string(n);
  std::printf("[ figures  ] %d trials of two runs started together on %d replies: %s; both runs done within %lld ms\n",
              Trials, static_cast<int>(replies.size()), shown.c_str(), slowestPairMs);
}

// The kernel lets the lock go with the killed run (and the programs it
// started), so the next run gets it at once and finishes the job.
TEST(ConcurrentRuns, ARunKilledWhileHoldingTheDoorLeavesNoLockBehind) {
  struct Case {
    const char* Name;
    bool InArchiver;  // killed while its archiver runs, else while converting
  } cases[] = {{"killed while converting", false}, {"killed while its archiver runs", true}};
  const Sources replies = MakeReplies(2000);
  for (const Case& c : cases) {
    TempDir dir{TempDir::Enter};
    WriteDoor(replies);
    std::string comspec = BuiltProgram("vxcmd");
    if (c.InArchiver) {
      // An interpreter that never ends: the run is held in its archiver step.
      WriteFile("stall", "#!/bin/sh\n: > STALLED\nexec sleep 60\n");
      ::chmod("stall", 0755);
      comspec = dir.Path + "/stall";
    }
    StartedChild first = StartChild(Vxpack(comspec));
    const auto start = Clock::now();
    auto reached = [&] {
      return c.InArchiver ? PathExists("STALLED") : EntriesIn("VXPOST") < replies.size() / 2;
    };
    while (!reached() && MsSince(start) < 20'000) std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(-first.Pid, SIGKILL);
    EXPECT_EQ(WaitChild(first).Status, 128 + SIGKILL) << c.Name << ": the run was over before the kill";
    std::remove("STALLED");
    std::remove("stall");

    const auto next = Clock::now();
    ChildOutcome o = RunChild(Vxpack());
    // Killed with its archiver: whether an archive was made and imported
    // cannot be known, and the run says so; none was, so it is packed again.
    if (c.InArchiver) {
      EXPECT_EQ(o.Status, ExitPackingCutOff) << o.Err;
      ChildRun again = Vxpack();
      again.Argv.insert(again.Argv.begin() + 1, "--pack-again");
      o = RunChild(again);
    }
    const long long nextMs = MsSince(next);
    EXPECT_EQ(Said(o), "packed") << c.Name;
    Tally tally(replies);
    EXPECT_EQ(EveryReplyOnce(replies, tally), "") << c.Name;
    std::printf("[ figures  ] %s (%d replies): the next run packed in %lld ms\n", c.Name,
                static_cast<int>(replies.size()), nextMs);
  }
}

// A run that finds the door held waits for it; when the holder keeps it
// longer than the wait, or a stop comes, it ends with nothing touched.
TEST(ConcurrentRuns, ARunThatFindsTheDoorHeldWaitsThenDoesItsOwnRunOrNothing) {
  struct Case {
    const char* Name;
    int LetGoAfterMs;  // -1: held to the end
    bool Stop;         // SIGINT during the wait
    const char* Said;
  } cases[] = {
      {"held longer than the wait", -1, false, "busy"},
      {"let go during the wait", 1000, false, "packed"},
      {"stopped during the wait", -1, true, "stopped"},
  };
  const Sources replies = MakeReplies(20);
  for (const Case& c : cases) {
    TempDir dir{TempDir::Enter};
    WriteDoor(replies);
    const auto before = Snapshot();
    int hold = HoldDoor();
    ASSERT_GE(hold, 0);
    const auto start = Clock::now();
    StartedChild run = StartChild(Vxpack());
    if (c.Stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::kill(run.Pid, SIGINT);
    }
    if (c.LetGoAfterMs >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.LetGoAfterMs));
      ::close(hold);
      hold = -1;
    }
    const ChildOutcome o = WaitChild(run);
    const long long ms = MsSince(start);
    if (hold >= 0) ::close(hold);
    EXPECT_EQ(Said(o), c.Said) << c.Name;
    if (std::string(c.Said) == "packed") {
      Tally tally(replies);
      EXPECT_EQ(EveryReplyOnce(replies, tally), "") << c.Name;
    } else {
      EXPECT_EQ(Touched(before, Snapshot(), [](const std::string&) { return false; }), std::vector<std::string>{})
          << c.Name;
    }
    if (std::string(c.Said) == "busy") {
      EXPECT_GE(ms, DoorLockWaitMs) << "gave up before the documented wait";
    }
    std::printf("[ figures  ] door %s: %s after %lld ms\n", c.Name, c.Said, ms);
  }
}

// A door directory the run may enter but not read cannot be locked: the
// run says so and ends with the run-time error before it looks at
// anything.
TEST(ConcurrentRuns, ADoorThatCannotBeLockedIsLeftAlone) {
  TempDir dir{TempDir::Enter};
  WriteDoor(MakeReplies(3));
  const auto before = Snapshot();
  ::chmod(".", 0311);  // search and write, no read; for root, the run drops to nobody
  ChildRun run = Vxpack();
  run.AsNobody = true;
  const ChildOutcome o = RunChild(run);
  ::chmod(".", 0755);
  EXPECT_EQ(o.Status, DosAccessDenied);
  EXPECT_EQ(o.Out, "");
  EXPECT_EQ(o.Err.substr(0, o.Err.find('\n') + 1),
            "vxpack: this directory cannot be locked against another vxpack run (DOS error 5: permission denied); nothing was done\n");
  EXPECT_NE(o.Err.find("Runtime error 005 at "), std::string::npos) << o.Err;
  EXPECT_EQ(Touched(before, Snapshot(), [](const std::string&) { return false; }), std::vector<std::string>{});
}

}  // namespace
