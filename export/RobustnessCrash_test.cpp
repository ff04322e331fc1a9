// A run over a few hundred replies killed with SIGKILL at random moments,
// many times over, each time followed by clean runs to the end: no reply
// may be lost, mangled or taken twice, not even the one whose source was
// being deleted when the run was killed, and the record of taken replies
// is gone once the clean runs are done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <thread>

#include "export/testing/RobustnessFixture.h"

using namespace robustness;

namespace {

using Clock = std::chrono::steady_clock;

// Starts vxpack in the current directory in a process group of its own,
// kills the whole group after `delay` (as a crash takes the archiver with
// it) and waits until every process of it is gone.  True when the kill
// came before the run had ended.
bool RunAndKill(std::chrono::microseconds delay) {
  const std::string program = BuiltProgram("vxpack"), comspec = "COMSPEC=" + BuiltProgram("vxcmd");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::putenv(const_cast<char*>(comspec.c_str()));
    ::execl(program.c_str(), program.c_str(), "mybbs", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  std::this_thread::sleep_for(delay);
  int status = 0;
  const bool ended = ::waitpid(pid, &status, WNOHANG) == pid;
  ::kill(-pid, SIGKILL);
  if (!ended) ::waitpid(pid, &status, 0);
  // The archiver and the interpreter come back to this process (a
  // subreaper) when their parent dies.
  while (::waitpid(-pid, &status, 0) > 0 || errno == EINTR) {
  }
  return !ended;
}

// The temporary files the archiver had not yet put in place when it was
// killed, which the next run deletes.
int ArchiverLeftovers() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind(".MYBBS.REP.", 0) == 0) ++n;
  return n;
}

// Empty when the message file a kill left is whole up to where the kill
// came: the BBS ID record, complete messages that are replies, and at most
// one message cut short at the end, which is its placeholder header (a
// copy of record 0 as record 1, else all 0x00), or its header with a
// count that runs past the end, and the start of one reply's text.  Otherwise what is wrong.
std::string KilledPacketFault(const std::string& packet, const Sources& replies) {
  if (packet.empty()) return {};  // killed between its creation and its first record
  if (packet.size() % RecordSize != 0) return "no whole number of records";
  // The walk stops at the message cut short, if there is one; what it
  // walked, record 0 included, is walked once more as a packet of its own.
  const packet_walk::PacketWalk walk = packet_walk::WalkPacket(packet, Bbs);
  std::size_t at = 1;
  for (const auto& m : walk.Messages) at += m.Blocks;
  Tally tally(replies);
  tally.AddPacket(packet.substr(0, at * RecordSize), "the complete messages");
  if (!tally.Faults.empty()) return tally.Faults.front();
  if (walk.Ok) return {};

  const std::string header = packet.substr(at * RecordSize, RecordSize);
  const bool placeholder = (at == 1 && header == packet.substr(0, RecordSize)) || header == std::string(RecordSize, '\0');
  // A message goes down in one write, its header first: a kill in the
  // middle of that write leaves the header and part of the text.
  Record r{};
  std::copy(header.begin(), header.end(), r.begin());
  const std::uint32_t count = BlockCountOfHeader(r);
  const bool cutWrite = count != 0 && at + count > packet.size() / RecordSize;
  if (!placeholder && !cutWrite) return walk.Fault;
  const std::string text = packet.substr((at + 1) * RecordSize);
  for (const auto& [name, source] : replies)
    if (KeyOfSource(source).compare(0, text.size(), text) == 0) return {};
  return "record " + std::to_string(at) + ": the message cut short is the start of no reply";
}

}  // namespace

TEST(Crash, KilledAtRandomMomentsLosesNothing) {
  const unsigned seed = std::getenv("VX_CRASH_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("VX_CRASH_SEED")))
                                                     : static_cast<unsigned>(std::time(nullptr));
  std::printf("[ figures  ] crash seed %u (set VX_CRASH_SEED to repeat)\n", seed);
  std::mt19937 random(seed);
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const Sources replies = MakeReplies(300);

  // How long a clean run takes, to spread the kills over it.
  std::chrono::microseconds cleanRun;
  {
    TempDir dir{TempDir::Enter};
    WriteDoor(replies);
    const auto start = Clock::now();
    ASSERT_EQ(RunVxpack().Status, 0);
    cleanRun = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  }

  const auto testStart = Clock::now();
  int kills = 0, killedMidRun = 0, doubles = 0, losses = 0, leftovers = 0;
  while (kills < 100 && Clock::now() - testStart < std::chrono::seconds(45)) {
    TempDir dir{TempDir::Enter};
    WriteDoor(replies);
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<long long>(0, cleanRun.count() * 11 / 10)(random));
    ++kills;
    if (RunAndKill(delay)) ++killedMidRun;
    leftovers += ArchiverLeftovers();
    if (PathExists(PacketName)) {
      // What the kill left may end in a message cut short; whatever is
      // before that walks cleanly.  A kill between the creation of the
      // file and its first record leaves it empty, which the next run
      // makes anew.
      EXPECT_EQ(KilledPacketFault(ReadFile(PacketName), replies), "")
          << "kill " << kills << " after " << delay.count() << " us, seed " << seed;
    }
    Tally tally(replies);
    EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, replies, tally), "")
        << "kill " << kills << " after " << delay.count() << " us, seed " << seed;
    EXPECT_FALSE(PathExists("MYBBS.TKN")) << "kill " << kills;
    for (const auto& [name, seen] : tally.Seen) {
      if (seen > 1) doubles += seen - 1;
      if (seen == 0) ++losses;
    }
    EXPECT_EQ(ArchiverLeftovers(), 0) << "kill " << kills << " after " << delay.count() << " us, seed " << seed;
    if (::testing::Test::HasFailure()) break;
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  std::printf("[ figures  ] %d replies, clean run %lld us; %d kills (%d in mid-run), %d replies taken twice, %d lost, "
              "%d archiver temporary files left by a kill (each deleted by the next run)\n",
              static_cast<int>(replies.size()), static_cast<long long>(cleanRun.count()), kills, killedMidRun, doubles,
              losses, leftovers);
}
