#pragma once
// Runs a built program as a child process for tests of the outside
// programs: in a chosen directory, with environment changes, optionally
// without root's privileges or under a file-size limit, and with its
// standard output and error captured; and a check run where file
// permissions hold.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/ChildEnvironment.h"
#include "common/OwnDirectory.h"

struct ChildRun {
  std::vector<std::string> Argv;  // Argv[0] is the program's path
  std::string Directory;          // working directory; empty keeps ours
  // Variables to set (a value) or to remove (nullopt).
  std::map<std::string, std::optional<std::string>> Env;
  bool AsNobody = false;          // when root: run as uid and gid 65534
  long long FileSizeLimit = -1;   // RLIMIT_FSIZE in bytes
  long long MemoryLimit = -1;     // RLIMIT_AS in bytes
  // In a process group of its own, so that a test can kill it together
  // with every program it started, as a crash would.
  bool OwnProcessGroup = false;
};

struct ChildOutcome {
  int Status = -1;  // the exit code, or 128 + the signal that ended it
  int Signal = 0;   // the signal that ended it, 0 when it exited
  std::string Out, Err;
};

inline std::string ReadWholeFd(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// A copy of a built program that uid 65534 can run: the build tree may lie
// under a directory only root can enter (a checkout in a 0700 scratch
// directory).  The helpers the program finds (beside it in the build tree,
// in their own directory in an install) are copied beside the copy, where
// it finds them too.  The copies live in one directory under /tmp for the
// test process.
inline std::string ReachableByNobody(const std::string& program) {
  struct CopyDirectory {
    std::string Path;
    ~CopyDirectory() {
      if (!Path.empty()) std::filesystem::remove_all(Path);
    }
  };
  static CopyDirectory copies;
  namespace fs = std::filesystem;
  const fs::path source(program);
  std::error_code ec;
  if (copies.Path.empty()) {
    char pattern[] = "/tmp/vx-nobody.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return program;
    copies.Path = pattern;
    ::chmod(pattern, 0755);
  }
  const fs::path helpers = HelperDirectoryOf(source.parent_path().string());
  for (const char* name : {"", "vxcmd", "pkzip"}) {
    const fs::path from = *name ? helpers / name : source;
    const fs::path to = fs::path(copies.Path) / from.filename();
    if (fs::is_regular_file(from, ec) && !fs::exists(to, ec)) {
      fs::copy_file(from, to, ec);
      ::chmod(to.c_str(), 0755);
    }
  }
  return (fs::path(copies.Path) / source.filename()).string();
}

// A child started and not yet waited for.
struct StartedChild {
  pid_t Pid = -1;  // -1 when it could not be started
  FILE* Out = nullptr;
  FILE* Err = nullptr;
};

inline StartedChild StartChild(const ChildRun& run) {
  // Everything the child needs is prepared here: after fork it only makes
  // system calls.
  std::vector<std::string> envText = ChildEnvironment(run.Env);
  std::vector<char*> envp, argv;
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  const bool dropRoot = run.AsNobody && ::geteuid() == 0;
  std::vector<std::string> args = run.Argv;
  if (dropRoot && !args.empty()) args[0] = ReachableByNobody(args[0]);
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr || args.empty()) {
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    return {};
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    if (run.OwnProcessGroup) ::setpgid(0, 0);
    int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, 0);
    ::dup2(fileno(out), 1);
    ::dup2(fileno(err), 2);
    if (!run.Directory.empty() && ::chdir(run.Directory.c_str()) != 0) ::_exit(250);
    if (run.FileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(run.FileSizeLimit), static_cast<rlim_t>(run.FileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(251);
    }
    if (run.MemoryLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(run.MemoryLimit), static_cast<rlim_t>(run.MemoryLimit)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(251);
    }
    if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(252);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(253);
  }
  // Set on both sides, so that the group is there whichever runs first.
  if (pid > 0 && run.OwnProcessGroup) ::setpgid(pid, pid);
  return {pid, out, err};
}

// Waits for the child's end and takes what it wrote.
inline ChildOutcome WaitChild(StartedChild& child) {
  ChildOutcome outcome;
  if (child.Pid > 0) {
    int status = 0;
    while (::waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.Out = ReadWholeFd(fileno(child.Out));
    outcome.Err = ReadWholeFd(fileno(child.Err));
  }
  if (child.Out) std::fclose(child.Out);
  if (child.Err) std::fclose(child.Err);
  child = {};
  return outcome;
}

inline ChildOutcome RunChild(const ChildRun& run) {
  StartedChild child = StartChild(run);
  return WaitChild(child);
}

// Runs `check` where file permissions hold: in this process, or for root
// in a forked child that runs as uid and gid 65534.  Answers whether it
// passed; the child tells only that, so a check answers what it found.
inline bool WherePermissionsHold(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 && check();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The path of a built program: in VX_BIN_DIR, or else beside the running
// test executable, where the build puts every program.
inline std::string BuiltProgram(const std::string& name) {
  if (const char* dir = std::getenv("VX_BIN_DIR"); dir != nullptr && *dir != '\0') return std::string(dir) + "/" + name;
  return OwnDirectory() + "/" + name;
}
