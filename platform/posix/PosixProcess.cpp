// Running a program on the Linux platform: started directly, never through
// a shell, and waited for.
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "common/StartProgram.h"
#include "common/Words.h"
#include "platform/DosErrors.h"
#include "platform/posix/ErrnoToDos.h"
#include "platform/posix/PosixDosState.h"
#include "platform/posix/PosixPaths.h"
#include "platform/posix/PosixPlatform.h"

extern char** environ;

namespace {

// An absolute path is taken as it stands (separators made POSIX); a
// relative one is a DOS path and resolved like any other.
int ProgramPath(const std::string& path, std::string* host) {
  if (!path.empty() && IsDosSeparator(path.front())) {
    *host = path;
    for (char& c : *host)
      if (c == '\\') c = '/';
    return DosOk;
  }
  if (path.empty()) return DosFileNotFound;
  return ResolveDosPath(path, host);
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

// The signals this process catches or ignores, which the program starts
// with at their default action.
sigset_t SignalsToDefault() {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  return defaults;
}

// While the child runs, Ctrl-C is the child's: this process ignores SIGINT
// and takes its own handler back afterwards.
class InterruptsLeftToChild {
 public:
  InterruptsLeftToChild() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &Saved);
  }
  ~InterruptsLeftToChild() { ::sigaction(SIGINT, &Saved, nullptr); }
  InterruptsLeftToChild(const InterruptsLeftToChild&) = delete;
  InterruptsLeftToChild& operator=(const InterruptsLeftToChild&) = delete;

 private:
  struct sigaction Saved;
};

}  // namespace

int PosixPlatform::RunProgram(const std::string& path, const std::string& tail) {
  std::string host;
  if (int rc = ProgramPath(path, &host)) return rc;
  // The tail's words are the arguments, split as DOS splits a command line.
  std::vector<std::string> words = SplitWords(tail);
  std::vector<char*> argv;
  argv.reserve(words.size() + 2);
  argv.push_back(host.data());
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The program may delete what a waiting descriptor still holds.
  LetGoOfClosedReaders(*Dos);
  InterruptsLeftToChild leftToChild;
  pid_t child = 0;
  int rc = StartProgram(host.c_str(), argv.data(), environ, SignalsToDefault(), &child);
  if (rc != 0) return DosCodeFromErrno(rc, IoKind::Run);
  int status = 0;
  pid_t waited;
  do waited = ::waitpid(child, &status, 0);
  while (waited < 0 && errno == EINTR);
  Dos->LastExitCode = waited == child ? ExitCodeOf(status) : 255;
  // The program may have made, removed or renamed anything.
  Dos->Paths.Clear();
  return DosOk;
}

int PosixPlatform::ExitCodeOfLastRun() { return Dos->LastExitCode; }
