#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "platform/DosErrors.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/testing/TempDir.h"

namespace {

std::string SelfPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool IsDefault(int sig) {
  struct sigaction sa {};
  ::sigaction(sig, nullptr, &sa);
  return sa.sa_handler == SIG_DFL;
}

// This test program doubles as the child that RunProgram starts: with
// VX_CHILD_REPORT set it writes what it was given into that file (its
// arguments, one a line, then the marker variable and whether SIGINT and
// SIGPIPE have their default action), then ends with the exit code in
// VX_CHILD_EXIT or by the signal in VX_CHILD_SIGNAL.
const bool RunAsChild = [] {
  const char* report = std::getenv("VX_CHILD_REPORT");
  if (report == nullptr) return false;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), {});
  std::ofstream out(report, std::ios::binary);
  std::size_t start = all.find('\0');  // past argv[0]
  while (start != std::string::npos && start + 1 < all.size()) {
    std::size_t end = all.find('\0', start + 1);
    out << "[" << all.substr(start + 1, end - start - 1) << "]\n";
    start = end;
  }
  const char* mark = std::getenv("VX_CHILD_MARK");
  out << "mark " << (mark ? mark : "-") << "\n"
      << "sigint " << (IsDefault(SIGINT) ? "default" : "changed") << "\n"
      << "sigpipe " << (IsDefault(SIGPIPE) ? "default" : "changed") << "\n";
  out.close();
  if (const char* sig = std::getenv("VX_CHILD_SIGNAL")) {
    std::signal(std::atoi(sig), SIG_DFL);
    std::raise(std::atoi(sig));
  }
  const char* code = std::getenv("VX_CHILD_EXIT");
  std::_Exit(code ? std::atoi(code) : 0);
}();

// Sets environment variables for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (Old) ::setenv(Name.c_str(), Old->c_str(), 1);
    else ::unsetenv(Name.c_str());
  }

 private:
  std::string Name;
  std::optional<std::string> Old;
};

class PosixProcess : public ::testing::Test {
 protected:
  TempDir Dir{TempDir::Enter};
  PosixPlatform Host{0, nullptr};
};

TEST_F(PosixProcess, RunsAProgramAndKeepsItsExitCode) {
  EXPECT_EQ(Host.RunProgram("/bin/true", ""), 0);
  EXPECT_EQ(Host.ExitCodeOfLastRun(), 0);
  EXPECT_EQ(Host.RunProgram("/bin/false", ""), 0);
  EXPECT_EQ(Host.ExitCodeOfLastRun(), 1);
  EXPECT_EQ(Host.RunProgram("\\bin\\true", ""), 0);
  EXPECT_EQ(Host.ExitCodeOfLastRun(), 0);
}

TEST_F(PosixProcess, AProgramThatCannotStartGivesItsDosCode) {
  WriteFile("script.sh", "#!/bin/sh\n");
  MakeDirectory("dir");
  const struct {
    const char* Path;
    int Code;
  } cases[] = {
      {"/nonexistent/program", DosFileNotFound},
      {"MISSING.EXE", DosFileNotFound},
      {"", DosFileNotFound},
      {"NODIR\\PROG.EXE", DosPathNotFound},
      {"SCRIPT.SH", DosAccessDenied},  // not executable
      {"DIR", DosAccessDenied},
  };
  for (const auto& c : cases) EXPECT_EQ(Host.RunProgram(c.Path, ""), c.Code) << c.Path;
}

TEST_F(PosixProcess, TheChildGetsTheTailAsWordsTheEnvironmentAndDefaultSignals) {
  ASSERT_EQ(::symlink(SelfPath().c_str(), "child"), 0);
  ScopedEnv report("VX_CHILD_REPORT", (Dir.Path + "/report").c_str());
  ScopedEnv mark("VX_CHILD_MARK", "here");
  ScopedEnv code("VX_CHILD_EXIT", "7");
  ASSERT_EQ(Host.RunProgram("CHILD", " /C  PKZIP\tMYBBS.REP \x01MYBBS.MSG  "), 0);
  EXPECT_EQ(Host.ExitCodeOfLastRun(), 7);
  EXPECT_EQ(ReadFile("report"),
            "[/C]\n[PKZIP]\n[MYBBS.REP]\n[MYBBS.MSG]\n"
            "mark here\nsigint default\nsigpipe default\n");
}

TEST_F(PosixProcess, AChildEndedByASignalCountsAs128PlusItsNumber) {
  ScopedEnv report("VX_CHILD_REPORT", (Dir.Path + "/report").c_str());
  ScopedEnv sig("VX_CHILD_SIGNAL", std::to_string(SIGTERM).c_str());
  ASSERT_EQ(Host.RunProgram(SelfPath(), ""), 0);
  EXPECT_EQ(Host.ExitCodeOfLastRun(), 128 + SIGTERM);
}

TEST_F(PosixProcess, CtrlCDuringARunIsTheChildsAndIsWatchedAgainAfterIt) {
  ASSERT_FALSE(Host.TakeBreak());
  ASSERT_EQ(Host.RunProgram("/bin/kill", "-INT " + std::to_string(::getpid())), 0);
  EXPECT_EQ(Host.ExitCodeOfLastRun(), 0);
  EXPECT_FALSE(Host.TakeBreak());
  std::raise(SIGINT);
  EXPECT_TRUE(Host.TakeBreak());
}

TEST_F(PosixProcess, BreakSignalsAreRecordedAndTakenOnce) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    std::raise(sig);
    EXPECT_TRUE(Host.TakeBreak()) << sig;
    EXPECT_FALSE(Host.TakeBreak()) << sig;
  }
}

TEST_F(PosixProcess, ComspecNamesOurInterpreterBesideTheProgramUnlessSet) {
  const std::string self = SelfPath();
  for (const char* notSet : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv unset("COMSPEC", notSet);
    EXPECT_EQ(Host.Environment("COMSPEC"), self.substr(0, self.rfind('/')) + "/vxcmd");
  }
  ScopedEnv empty("VX_EMPTY_HERE", "");
  EXPECT_EQ(Host.Environment("VX_EMPTY_HERE"), "");
  ScopedEnv set("COMSPEC", "/usr/local/bin/shell");
  EXPECT_EQ(Host.Environment("COMSPEC"), "/usr/local/bin/shell");
  ScopedEnv other("VX_NOT_SET_ANYWHERE", nullptr);
  EXPECT_EQ(Host.Environment("VX_NOT_SET_ANYWHERE"), std::nullopt);
}

TEST_F(PosixProcess, ArgumentsAreArgvAfterTheProgramName) {
  char a0[] = "vxpack", a1[] = "mybbs", a2[] = "two words";
  char* argv[] = {a0, a1, a2, nullptr};
  PosixPlatform withArgs(3, argv);
  EXPECT_EQ(withArgs.Arguments(), (std::vector<std::string>{"mybbs", "two words"}));
  EXPECT_TRUE(Host.Arguments().empty());
}

TEST_F(PosixProcess, NowIsTodaysLocalTime) {
  std::time_t before = std::time(nullptr);
  DateTime now = Host.Now();
  std::tm local{};
  ::localtime_r(&before, &local);
  EXPECT_EQ(now.Year, local.tm_year + 1900);
  EXPECT_EQ(now.Month, local.tm_mon + 1);
  EXPECT_EQ(now.Day, local.tm_mday);
  EXPECT_GE(now.Hundredths, 0);
  EXPECT_LE(now.Hundredths, 99);
}

TEST_F(PosixProcess, ConsoleOnAClosedPipeIsAWriteError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  ::close(fds[1]);
  int rc = Host.WriteConsole("lost\n", 5);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  EXPECT_EQ(rc, RtDiskWriteError);
}

}  // namespace
