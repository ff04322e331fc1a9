// The DOS half of the Linux platform: process start-up and end, breaks,
// console output, arguments, environment and clock.  Files, directory
// search, program runs and the directory lock are in PosixFiles.cpp,
// PosixSearch.cpp, PosixProcess.cpp and PosixLock.cpp.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cerrno>
#include <unistd.h>

#include "common/OwnDirectory.h"
#include "platform/DosErrors.h"
#include "platform/posix/ErrnoToDos.h"
#include "platform/posix/PosixDosState.h"
#include "platform/posix/PosixPlatform.h"

namespace {

// Set by the handlers of SIGINT, SIGTERM and SIGHUP, taken by TakeBreak().
// A break only ever ends the program at a console write, between two
// operations, so that a reply file is never left half written.
volatile std::sig_atomic_t BreakSeen = 0;

void RecordBreak(int) { BreakSeen = 1; }

constexpr int WatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handlers are the process's, shared by every PosixPlatform: the first
// one takes the signals over, the last one gives them back.
int Instances = 0;
struct sigaction Previous[std::size(WatchedSignals)];
struct sigaction PreviousPipe;

void TakeSignalsOver() {
  if (Instances++ > 0) return;
  struct sigaction sa {};
  sa.sa_handler = RecordBreak;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(WatchedSignals); ++i)
    ::sigaction(WatchedSignals[i], &sa, &Previous[i]);
  // A console on a closed pipe is a failed write with a code, not the end
  // of the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &PreviousPipe);
}

void GiveSignalsBack() {
  if (--Instances > 0) return;
  for (std::size_t i = 0; i < std::size(WatchedSignals); ++i)
    ::sigaction(WatchedSignals[i], &Previous[i], nullptr);
  ::sigaction(SIGPIPE, &PreviousPipe, nullptr);
}

DateTime Clamped(const std::tm& t, long nanoseconds) {
  if (t.tm_year + 1900 < 1980) return DateTime{1980, 1, 1, 0, 0, 0, 0};
  if (t.tm_year + 1900 > 2099) return DateTime{2099, 12, 31, 23, 59, 59, 99};
  // A leap second shows as the last second of its minute.
  int second = t.tm_sec > 59 ? 59 : t.tm_sec;
  return DateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, second,
                  static_cast<int>(nanoseconds / 10'000'000)};
}

}  // namespace

PosixDosState* MakeDosState(int argc, char** argv) {
  auto* s = new PosixDosState;
  for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) s->Args.emplace_back(argv[i]);
  TakeSignalsOver();
  return s;
}

void DestroyState(PosixDosState* s) {
  GiveSignalsBack();
  LetGoOfClosedReaders(*s);
  if (s->DirectoryLock >= 0) ::close(s->DirectoryLock);
  delete s;
}

std::vector<std::string> PosixPlatform::Arguments() { return Dos->Args; }

std::optional<std::string> PosixPlatform::Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // DOS always names its command interpreter; here it is ours, among the
  // helpers installed with the running program, also when COMSPEC is set
  // but empty.
  const bool interpreter = name == "COMSPEC";
  if (value != nullptr && !(interpreter && *value == '\0')) return std::string(value);
  if (interpreter) {
    std::string dir = HelperDirectoryOf(OwnDirectory());
    if (!dir.empty()) return dir + (dir.back() == '/' ? "" : "/") + "vxcmd";
  }
  return std::nullopt;
}

DateTime PosixPlatform::Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const std::tm* local = Dos->ClockTimes.Of(ts.tv_sec);
  if (local == nullptr) return DateTime{};
  return Clamped(*local, ts.tv_nsec);
}

int PosixPlatform::WriteConsole(const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t done = ::write(STDOUT_FILENO, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return DosCodeFromErrno(errno, IoKind::Write);
    }
    if (done == 0) return RtDiskWriteError;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return DosOk;
}

void PosixPlatform::WriteError(const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t done = ::write(STDERR_FILENO, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
}

bool BreakRecorded() { return BreakSeen != 0; }

bool PosixPlatform::TakeBreak() {
  if (!BreakSeen) return false;
  BreakSeen = 0;
  return true;
}

void PosixPlatform::Exit(int code) {
  RestoreTerminal();
  std::fflush(nullptr);
  std::_Exit(code);
}
