// The lock of the current directory on the Linux platform: flock on the
// open directory itself, so that no file is made for it and none is left
// behind.  The kernel lets it go when the last descriptor of it closes,
// which happens when the process ends in any way, a SIGKILL included.
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/DosErrors.h"
#include "platform/posix/ErrnoToDos.h"
#include "platform/posix/PosixDosState.h"
#include "platform/posix/PosixPlatform.h"

namespace {

// How often a lock held by another process is tried again while waiting.
constexpr auto RetryEvery = std::chrono::milliseconds(20);

void Sleep(std::chrono::steady_clock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  timespec t{static_cast<std::time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  // A signal cuts the sleep short; the caller looks at the clock and at
  // the breaks anyway.
  ::nanosleep(&t, nullptr);
}

}  // namespace

int PosixPlatform::LockCurrentDirectory(std::uint32_t waitMs) {
  if (Dos->DirectoryLock >= 0) return DosOk;
  // Without O_CLOEXEC: the archiver and the command interpreter inherit
  // the descriptor, so that the directory stays locked while they work in
  // it, even when this process is killed before they end.
  int fd;
  do fd = ::open(".", O_RDONLY | O_DIRECTORY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosCodeFromErrno(errno, IoKind::Open);

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      Dos->DirectoryLock = fd;
      return DosOk;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      ::close(fd);
      return DosCodeFromErrno(err, IoKind::Other);
    }
    const auto now = Clock::now();
    if (now >= deadline || BreakRecorded()) {
      ::close(fd);
      return DosLockViolation;
    }
    Sleep(std::min<Clock::duration>(RetryEvery, deadline - now));
  }
}
