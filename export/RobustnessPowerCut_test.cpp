// A power cut at a chosen moment while replies are taken.  The run goes
// through the Linux platform on a scratch directory on the disk; a model
// of the disk follows it: each file's bytes as of its last flush, and the
// names in each directory as of that directory's last flush.  At the cut,
// the door is put in a state the disk may come back in: of every name not
// yet flushed, the old or the new; of every file, the flushed length or
// the new one, and of each of its 512-byte blocks, the flushed bytes or
// the new ones (zeros where there are none).  Clean runs then finish the
// job: every reply must be taken exactly once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <set>

#include "export/testing/RobustnessFixture.h"

using namespace robustness;

namespace {

struct PowerCut {};

// The regular files of the door, by relative path.
std::map<std::string, std::string> DoorFiles() {
  std::map<std::string, std::string> files;
  for (auto& [path, state] : Snapshot())
    if (S_ISREG(state.Mode)) files[path] = state.Bytes;
  return files;
}

// When each file of the door was last changed, which a power cut keeps for
// a file it leaves untouched: the sources the run did not change.
std::map<std::string, long long> DoorTimes() {
  std::map<std::string, long long> times;
  for (auto& [path, state] : Snapshot())
    if (S_ISREG(state.Mode)) times[path] = state.ModifiedNs;
  return times;
}

std::string RealPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// What the disk holds for sure.
struct Disk {
  std::map<std::string, std::string> Flushed;  // a file's bytes as of its last flush
  std::set<std::string> Names;                 // the names as of their directory's last flush

  void Follow(const FaultyPlatform::Call& call) {
    // A flush that failed put nothing on the disk.
    if (call.Failed) return;
    const std::string path = RealPath(call.Path);
    if (call.Op == FaultOp::Sync) {
      Flushed[path] = ReadFile(path);
    } else if (call.Op == FaultOp::SyncDirectory) {
      const std::string dir = DirectoryOf(path);
      std::erase_if(Names, [&](const std::string& n) { return DirectoryOf(n) == dir; });
      for (const auto& [name, bytes] : DoorFiles())
        if (DirectoryOf(name) == dir) Names.insert(name);
    }
  }

  // The bytes of a file as the disk holds them for sure.
  std::string OnDisk(const std::string& name) const {
    const auto flushed = Flushed.find(name);
    return flushed == Flushed.end() ? std::string() : flushed->second;
  }

  // The names whose entry or bytes a power cut now may leave old or new.
  std::vector<std::string> Unsure() const {
    const std::map<std::string, std::string> now = DoorFiles();
    std::set<std::string> all = Names;
    for (const auto& [name, bytes] : now) all.insert(name);
    std::vector<std::string> unsure;
    for (const std::string& name : all) {
      const bool isNow = now.count(name) != 0;
      if (isNow != (Names.count(name) != 0) || (isNow && now.at(name) != OnDisk(name))) unsure.push_back(name);
    }
    return unsure;
  }

  // A state the door may come back in after a power cut now.  `pick(name)`
  // answers true for the new of two choices about that file.
  template <typename Pick>
  std::map<std::string, std::string> AfterCut(Pick pick) const {
    const std::map<std::string, std::string> now = DoorFiles();
    std::set<std::string> all = Names;
    for (const auto& [name, bytes] : now) all.insert(name);
    std::map<std::string, std::string> after;
    for (const std::string& name : all) {
      const bool isNow = now.count(name) != 0, isOnDisk = Names.count(name) != 0;
      if (!(isNow == isOnDisk ? isNow : pick(name) ? isNow : isOnDisk)) continue;
      const std::string old = OnDisk(name);
      const std::string& young = isNow ? now.at(name) : old;
      std::string bytes(pick(name) ? young.size() : old.size(), '\0');
      for (std::size_t at = 0; at < bytes.size(); at += 512) {
        const std::string& from = pick(name) ? young : old;
        if (at < from.size()) from.copy(bytes.data() + at, std::min({std::size_t{512}, bytes.size() - at, from.size() - at}), at);
      }
      after[name] = bytes;
    }
    return after;
  }
};

// The calls at which the power may fail: those that change a file, a
// directory or what is on the disk.
bool CutMayComeAt(FaultOp op) {
  return op == FaultOp::Write || op == FaultOp::WriteAt || op == FaultOp::Truncate || op == FaultOp::Sync ||
         op == FaultOp::SyncDirectory || op == FaultOp::Delete;
}

// The door's files as they were written, kept by a second name outside the
// door: a power cut that undoes a deletion gives back the same file, its
// inode and time as they were, and so does putting the door back from here.
class KeptFiles {
 public:
  KeptFiles() {
    char tmpl[] = "/tmp/vx-kept-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    Dir = tmpl;
    int n = 0;
    for (const auto& [name, bytes] : DoorFiles()) {
      const std::string kept = Dir + "/" + std::to_string(n++);
      if (::link(name.c_str(), kept.c_str()) == 0) Paths[name] = {kept, bytes};
    }
  }
  ~KeptFiles() {
    for (const auto& [name, kept] : Paths) std::remove(kept.first.c_str());
    ::rmdir(Dir.c_str());
  }
  // Gives `name` back as the file it was, when it is to hold what it held.
  bool GiveBack(const std::string& name, const std::string& bytes) const {
    const auto it = Paths.find(name);
    return it != Paths.end() && it->second.second == bytes && ::link(it->second.first.c_str(), name.c_str()) == 0;
  }

 private:
  std::string Dir;
  std::map<std::string, std::pair<std::string, std::string>> Paths;
};

void PutDoorAs(const std::map<std::string, std::string>& files, const std::map<std::string, long long>& times,
               const KeptFiles& kept) {
  const std::map<std::string, std::string> now = DoorFiles();
  for (const auto& [name, bytes] : now) {
    const auto stays = files.find(name);
    // A file the run left as it was is the same file after the cut.
    if (stays == files.end() || stays->second != bytes || !times.count(name)) std::remove(name.c_str());
  }
  for (const auto& [name, bytes] : files) {
    const auto was = now.find(name);
    if (was != now.end() && was->second == bytes && times.count(name)) continue;
    if (kept.GiveBack(name, bytes)) continue;
    WriteFile(name, bytes);
    if (const auto t = times.find(name); t != times.end()) {
      timespec both[2];
      both[0].tv_sec = static_cast<time_t>(t->second / 1'000'000'000);
      both[0].tv_nsec = static_cast<long>(t->second % 1'000'000'000);
      both[1] = both[0];
      ::utimensat(AT_FDCWD, name.c_str(), both, 0);
    }
  }
}

// Two batches' worth and then some: the first is full, the second not.
constexpr int Replies = 300;

TEST(PowerCut, AtAnyMomentWhileRepliesAreTakenLosesNothingAndDoublesNothing) {
  const unsigned seed = std::getenv("VX_POWERCUT_SEED")
                            ? static_cast<unsigned>(std::atoi(std::getenv("VX_POWERCUT_SEED")))
                            : static_cast<unsigned>(std::time(nullptr));
  std::printf("[ figures  ] power-cut seed %u (set VX_POWERCUT_SEED to repeat)\n", seed);
  std::mt19937 random(seed);
  const Sources replies = MakeReplies(Replies);

  // The points of a clean run before the archiver starts.
  int points = 0;
  {
    TempDir dir{TempDir::Enter};
    WriteDoor(replies);
    std::string errors;
    InProcessRun run(&errors);
    bool archiver = false;
    run.Faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
      if (call.Op == FaultOp::RunProgram) archiver = true;
      if (!archiver && CutMayComeAt(call.Op)) ++points;
    };
    ASSERT_EQ(run.Run(), 0) << errors;
  }

  int trials = 0, recordsLeft = 0;
  for (; trials < 100; ++trials) {
    TempDir dir{TempDir::Enter};
    WriteDoor(replies);
    const std::map<std::string, long long> times = DoorTimes();
    const KeptFiles kept;
    const int cutAt = std::uniform_int_distribution<int>(1, points)(random);
    // Of what was not flushed: any part, nothing, or everything.
    const int policy = trials % 3;
    auto pick = [&](const std::string&) { return policy == 0 ? random() % 2 == 0 : policy == 2; };
    const std::string trace = "cut at point " + std::to_string(cutAt) + " of " + std::to_string(points) +
                              ", policy " + std::to_string(policy) + ", seed " + std::to_string(seed);
    std::map<std::string, std::string> after;
    {
      Disk disk;
      disk.Flushed = DoorFiles();
      for (const auto& [name, bytes] : disk.Flushed) disk.Names.insert(name);
      std::string errors;
      InProcessRun run(&errors);
      int seen = 0;
      bool cut = false;
      run.Faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
        if (cut) return;
        if (CutMayComeAt(call.Op) && ++seen == cutAt) {
          after = disk.AfterCut(pick);
          cut = true;
          throw PowerCut{};
        }
        disk.Follow(call);
      };
      try {
        (void)run.Run();
      } catch (const PowerCut&) {
      }
      ASSERT_TRUE(cut) << trace;
    }
    PutDoorAs(after, times, kept);
    if (after.count("MYBBS.TKN")) ++recordsLeft;
    if (std::getenv("VX_POWERCUT_DEBUG")) {
      std::string what;
      for (const auto& [name, bytes] : after) what += name + " " + std::to_string(bytes.size()) + "\n";
      if (after.count("MYBBS.TKN")) what += after.at("MYBBS.TKN");
      std::printf("%s\n", what.c_str());
    }

    Tally tally(replies);
    EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, replies, tally), "") << trace;
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("[ figures  ] %d replies, %d points before the archiver, %d power cuts, %d left the record\n", Replies,
              points, trials, recordsLeft);
}

// The moments after the archiver: its rename of the new archive into
// place, the run's flushes of the door directory, the deletion of the
// packet, and the end of the run, when the user may import the archive at
// once.  The archiver flushes the archive's data but, as when it answers
// that it could not flush its directory, its rename is taken as not on the
// disk.  At each moment every state the door may come back in is tried:
// each unsure file old or new.  One flush of the door may fail as well.
TEST(PowerCut, AfterTheArchiverAtAnyMomentLosesNothingAndDoublesNothing) {
  const Sources replies = MakeReplies(3);
  struct Scenario {
    const char* What;
    int FailingFlush;  // the n-th directory flush after the archiver fails; 0 for none
  };
  const Scenario scenarios[] = {{"every flush works", 0},
                                {"the flush before the packet's deletion fails", 1},
                                {"the flush after the packet's deletion fails", 2}};
  int cuts = 0;
  for (const Scenario& scenario : scenarios) {
    // One run cut at moment `cutAt` (from 1; past the last, after the run
    // has ended) in the state `combination` picks of the unsure files, the
    // archive imported first when `import`.  False once there is no such
    // state: no such moment, or no such combination.
    auto trial = [&](int cutAt, unsigned combination, bool import) {
      TempDir dir{TempDir::Enter};
      WriteDoor(replies);
      const std::map<std::string, long long> times = DoorTimes();
      const KeptFiles kept;
      Disk disk;
      disk.Flushed = DoorFiles();
      for (const auto& [name, bytes] : disk.Flushed) disk.Names.insert(name);
      std::vector<std::string> unsure;
      std::map<std::string, std::string> after;
      bool archiverDone = false, cut = false;
      int moment = 0;
      std::string errors;
      // Gone, with the door's lock, before the clean runs.
      std::optional<InProcessRun> run(std::in_place, &errors);
      auto cutNow = [&] {
        unsure = disk.Unsure();
        after = disk.AfterCut([&](const std::string& name) {
          const auto at = std::find(unsure.begin(), unsure.end(), name) - unsure.begin();
          return (combination >> at & 1u) != 0;
        });
        cut = true;
      };
      run->Faulty.BeforeCall = [&](const FaultyPlatform::Call& call, int) {
        if (cut) return;
        if (call.Op == FaultOp::RunProgram) {
          archiverDone = true;
          if (scenario.FailingFlush != 0)
            run->Faulty.FailCall(FaultOp::SyncDirectory,
                                 run->Faulty.Calls(FaultOp::SyncDirectory) + scenario.FailingFlush, RtDiskWriteError);
          return;
        }
        if (archiverDone && disk.Flushed.count(ArchiveName) == 0 && PathExists(ArchiveName))
          disk.Flushed[ArchiveName] = ReadFile(ArchiveName);
        if (archiverDone && CutMayComeAt(call.Op) && ++moment == cutAt) {
          cutNow();
          throw PowerCut{};
        }
        disk.Follow(call);
      };
      int exit = -1;
      try {
        exit = run->Run();
      } catch (const PowerCut&) {
      }
      run.reset();
      if (!cut) {
        if (moment + 1 != cutAt) return false;
        // The user is told the archive is ready and imports it at once.
        Tally imported(replies);
        if (import) {
          if (exit != 0) return false;
          imported.Import();
          disk.Names.erase(ArchiveName);
          disk.Flushed.erase(ArchiveName);
        }
        cutNow();
        if (combination >= (1u << unsure.size())) return false;
        PutDoorAs(after, times, kept);
        Tally tally(replies);
        tally.Seen = imported.Seen;
        tally.Faults = imported.Faults;
        ++cuts;
        EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, replies, tally), "")
            << scenario.What << ", cut after the run (exit " << exit << ")" << (import ? ", the archive imported" : "")
            << ", picks " << combination << " of " << unsure.size() << "\n" << errors;
        return true;
      }
      // Nobody imports an archive the run has not yet announced.
      if (import || combination >= (1u << unsure.size())) return false;
      PutDoorAs(after, times, kept);
      Tally tally(replies);
      ++cuts;
      EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, replies, tally), "")
          << scenario.What << ", cut at moment " << cutAt << " after the archiver, picks " << combination << " of "
          << unsure.size();
      return true;
    };
    for (int cutAt = 1;; ++cutAt) {
      bool any = false;
      for (bool import : {false, true})
        for (unsigned combination = 0; trial(cutAt, combination, import); ++combination) any = true;
      if (!any || ::testing::Test::HasFailure()) break;
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("[ figures  ] %d power cuts after the archiver\n", cuts);
}

}  // namespace
