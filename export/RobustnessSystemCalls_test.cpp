// Whole runs of the programs as built, in which one system call fails with
// EIO: every call that a clean run of vxpack, of vxcmd and of pkzip makes,
// each on every one of its occurrences, through strace's fault injection
// (which reaches the static vxpack as well).  After each run, clean runs
// finish the job; every reply must then have been taken exactly once,
// byte for byte, and the door must hold nothing but VXPOST.  The faulty
// run itself must tell the truth: no crash, 0 only with the whole packet
// in the archive and nothing left, never "nothing to export" while there
// is, never 255 without a stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "export/testing/RobustnessFixture.h"

using namespace robustness;

namespace {

std::string StracePath() {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/strace";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// The calls of a program's start-up, which come before any other: a
// program that cannot even be set up to run is the system's failure, not
// the program's, and nothing of it has run yet.  A static program's are
// these calls of the C library; a program that loads shared libraries
// starts with the dynamic loader's work instead (it looks for
// /etc/ld.so.preload), up to its unmapping of the library cache, the last
// thing it does before the program starts.
bool StartUpCall(const std::string& name) {
  return name == "execve" || name == "brk" || name == "arch_prctl" || name == "set_tid_address" ||
         name == "set_robust_list" || name == "rseq" || name == "prlimit64" || name == "readlink";
}

// Of each system call in a trace written by strace -o: how many of its
// occurrences belong to the start-up, and how many there are in all.
struct CallCount {
  int StartUp = 0, All = 0;
};

std::map<std::string, CallCount> CountCalls(const std::string& log) {
  std::map<std::string, CallCount> counts;
  const std::string trace = ReadFile(log);
  std::istringstream in(trace);
  static const std::regex call("^([a-z0-9_]+)\\(");
  std::smatch m;
  bool startUp = true, loading = trace.find("\"/etc/ld.so.preload\"") != std::string::npos;
  for (std::string line; std::getline(in, line);) {
    if (!std::regex_search(line, m, call)) continue;
    const std::string name = m[1];
    startUp = startUp && (loading || StartUpCall(name));
    ++counts[name].All;
    // The end cannot be made to fail, nor can brk: the kernel never
    // answers it with an error code, only with the break left where it was.
    if (startUp || name == "exit_group" || name == "exit" || name == "brk") ++counts[name].StartUp;
    if (loading && name == "munmap") loading = startUp = false;
  }
  return counts;
}

void WriteScript(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0755);
}

// The three programs, each run under strace when it is the one under test.
// VX_STRACE holds strace's options for the run; the interpreter and the
// archiver are reached through scripts that start them under strace.
struct Programs {
  std::string Strace = StracePath();
  std::string Tools;  // a vxcmd that finds the pkzip script beside it
  std::string Vxcmd, Pkzip;

  explicit Programs(const std::string& tools) : Tools(tools) {
    std::filesystem::copy_file(BuiltProgram("vxcmd"), Tools + "/vxcmd");
    Vxcmd = Tools + "/vxcmd-traced";
    WriteScript(Vxcmd, "#!/bin/sh\nexec " + Strace + " -qq $VX_STRACE " + BuiltProgram("vxcmd") + " \"$@\"\n");
    Pkzip = Tools + "/pkzip";
    WriteScript(Pkzip, "#!/bin/sh\nexec " + Strace + " -qq $VX_STRACE " + BuiltProgram("pkzip") + " \"$@\"\n");
  }

  // vxpack in the current directory with `options` for strace on `target`.
  ChildOutcome Run(const std::string& target, const std::string& options) const {
    ChildRun run;
    run.Env["VX_STRACE"] = options;
    run.Env["COMSPEC"] = BuiltProgram("vxcmd");
    if (target == "vxpack") {
      run.Argv = {Strace, "-qq"};
      std::istringstream words(options);
      for (std::string w; words >> w;) run.Argv.push_back(w);
      run.Argv.push_back(BuiltProgram("vxpack"));
    } else {
      run.Argv = {BuiltProgram("vxpack")};
      run.Env["COMSPEC"] = target == "vxcmd" ? Vxcmd : Tools + "/vxcmd";
    }
    run.Argv.push_back("mybbs");
    return RunChild(run);
  }
};

// What a faulty run may not say or do, whatever failed.
std::string Untruths(const ChildOutcome& r, const Sources& replies) {
  std::string wrong;
  if (r.Signal != 0) wrong += "ended by signal " + std::to_string(r.Signal) + "; ";
  if (r.Status == 255) wrong += "exit 255 without a stop; ";
  // Every failure injected is an I/O error: none may be told as a refusal.
  if (r.Err.find("permission denied") != std::string::npos) wrong += "called an I/O error permission denied; ";
  if (r.Err.find("No messages to export.") != std::string::npos ||
      r.Err.find("Either no messages to export") != std::string::npos)
    wrong += "said there was nothing to export; ";
  if (r.Status == 0) {
    Tally tally(replies);
    std::string data, headers, why;
    if (!ReadArchive(ArchiveName, &data, &headers, &why)) {
      wrong += "0 without an archive that holds the packet (" + why + "); ";
    } else {
      tally.AddPacket(data, ArchiveName, &headers);
      for (const std::string& f : tally.Faults) wrong += "0 with " + f + "; ";
      for (const auto& [name, seen] : tally.Seen)
        if (seen != 1) wrong += "0 with " + name + " " + std::to_string(seen) + " times in the archive; ";
    }
    // One that could not be deleted is emptied, so that nothing in it is
    // packed a second time.
    if (!ReadFile(PacketName).empty()) wrong += "0 with the packet left; ";
  }
  return wrong;
}

// Every entry under the current directory but VXPOST itself.
std::vector<std::string> LeftInTheDoor() {
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator("."))
    if (e.path() != "./VXPOST") left.push_back(e.path().string());
  return left;
}

// The calls `target` makes in a clean run over the replies; false (with a
// failure) when that run does not succeed.
bool CountCallsOfACleanRun(const Programs& programs, const std::string& target, const Sources& replies,
                           std::map<std::string, CallCount>* calls) {
  TempDir door{TempDir::Enter};
  WriteDoor(replies);
  const std::string log = std::filesystem::current_path().string() + "/trace.log";
  const ChildOutcome clean = programs.Run(target, "-o " + log);
  EXPECT_EQ(clean.Status, 0) << target << ": " << clean.Err;
  *calls = CountCalls(log);
  return clean.Status == 0;
}

bool ArchiverCopyThere() {
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind(".MYBBS.REP.", 0) == 0) return true;
  return false;
}

// The programs as built, ready to be run under strace in a door of three
// replies.
class SystemCalls : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' run-time makes calls of its own whose failure it does not survive";
#endif
    if (StracePath().empty()) GTEST_SKIP() << "strace is not installed";
  }

  TempDir Tools{TempDir::Enter};
  const Programs Traced{std::filesystem::current_path().string()};
  const Sources Replies = MakeReplies(3);
};

}  // namespace

TEST_F(SystemCalls, EachFailedCallOfEachProgramLosesNothingAndTellsTheTruth) {
  for (const std::string target : {"vxpack", "vxcmd", "pkzip"}) {
    std::map<std::string, CallCount> calls;
    ASSERT_TRUE(CountCallsOfACleanRun(Traced, target, Replies, &calls));
    int points = 0;
    std::string perCall;
    for (const auto& [name, count] : calls) {
      if (count.StartUp == count.All) continue;
      perCall += (perCall.empty() ? "" : ", ") + name + " " + std::to_string(count.All - count.StartUp);
      for (int nth = count.StartUp + 1; nth <= count.All; ++nth) {
        ++points;
        const std::string trace = target + ": " + name + " call " + std::to_string(nth) + " failing with EIO";
        TempDir door{TempDir::Enter};
        WriteDoor(Replies);
        const ChildOutcome r = Traced.Run(
            target, "-o /dev/null -e trace=" + name + " -e inject=" + name + ":error=EIO:when=" + std::to_string(nth));
        EXPECT_EQ(Untruths(r, Replies), "") << trace << " (exit " << r.Status << ")\n" << r.Err;
        // After a failed packing the user moves the archive away, as told.
        if (r.Status == ExitPackingFailed) std::remove(ArchiveName);
        // The run ended by itself, so it knew what became of a packing it
        // began; only an archive whose packet it could not read back leaves
        // the user to say whether it was imported.
        const bool leftToTheUser = r.Err.find("holds your messages before you import it") != std::string::npos;

        Tally tally(Replies);
        auto cleanRun = [&] {
          const ChildOutcome next = RunVxpack();
          if (!leftToTheUser) {
            EXPECT_NE(next.Status, ExitPackingCutOff) << trace << ": the run after it asks\n" << r.Err;
          }
          return next.Status;
        };
        EXPECT_EQ(FinishAndCount(cleanRun, Replies, tally), "") << trace;
        EXPECT_EQ(LeftInTheDoor(), std::vector<std::string>{}) << trace;
        if (::testing::Test::HasFailure()) return;
      }
    }
    std::printf("[ figures  ] %s: %d calls failed in turn (%s)\n", target.c_str(), points, perCall.c_str());
  }
}

// The archiver killed at each of its system calls, as a crash or the
// out-of-memory killer would: a kill between its temporary file and the
// rename leaves a copy of the packet in the door, which the next run
// deletes.  After the clean runs every reply has been taken exactly once
// and the door holds nothing but VXPOST.
TEST_F(SystemCalls, TheArchiverKilledAtEachCallLeavesNoCopyAndLosesNothing) {
  std::map<std::string, CallCount> calls;
  ASSERT_TRUE(CountCallsOfACleanRun(Traced, "pkzip", Replies, &calls));
  int points = 0, copiesLeft = 0;
  for (const auto& [name, count] : calls) {
    if (name == "exit_group" || name == "exit") continue;
    for (int nth = 1; nth <= count.All; ++nth) {
      ++points;
      const std::string trace = "pkzip killed at " + name + " call " + std::to_string(nth);
      TempDir door{TempDir::Enter};
      WriteDoor(Replies);
      const ChildOutcome r = Traced.Run(
          "pkzip", "-o /dev/null -e trace=" + name + " -e inject=" + name + ":signal=KILL:when=" + std::to_string(nth));
      EXPECT_EQ(Untruths(r, Replies), "") << trace << " (exit " << r.Status << ")\n" << r.Err;
      if (ArchiverCopyThere()) ++copiesLeft;

      Tally tally(Replies);
      EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, Replies, tally), "") << trace;
      EXPECT_EQ(LeftInTheDoor(), std::vector<std::string>{}) << trace;
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::printf("[ figures  ] pkzip killed at each of %d calls: %d left a copy of the packet, which the next run "
              "deleted\n", points, copiesLeft);
}
