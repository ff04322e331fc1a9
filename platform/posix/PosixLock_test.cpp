#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/DosErrors.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/testing/TempDir.h"

namespace {

// Another process's hold on the current directory: a lock on a descriptor
// of its own conflicts with the platform's as another process's would.
int HoldCurrentDirectory() {
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class PosixLock : public ::testing::Test {
 protected:
  TempDir Dir{TempDir::Enter};
  PosixPlatform Host{0, nullptr};
};

TEST_F(PosixLock, IsRefusedWhileHeldElsewhereAndThenKeptUntilTheEnd) {
  int other = HoldCurrentDirectory();
  ASSERT_GE(other, 0);
  EXPECT_EQ(Host.LockCurrentDirectory(100), DosLockViolation);
  ::close(other);

  EXPECT_EQ(Host.LockCurrentDirectory(0), DosOk);
  EXPECT_EQ(Host.LockCurrentDirectory(0), DosOk) << "taking it again";
  EXPECT_EQ(HoldCurrentDirectory(), -1) << "another taker while it is held";
  EXPECT_TRUE(std::filesystem::is_empty(".")) << "no file is made for the lock";
}

TEST_F(PosixLock, ALockLetGoDuringTheWaitIsTaken) {
  int other = HoldCurrentDirectory();
  ASSERT_GE(other, 0);
  std::thread letGo([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(other);
  });
  EXPECT_EQ(Host.LockCurrentDirectory(30'000), DosOk);
  letGo.join();
}

TEST_F(PosixLock, AStopEndsTheWaitAndStaysRecorded) {
  int other = HoldCurrentDirectory();
  ASSERT_GE(other, 0);
  std::thread stop([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(::getpid(), SIGINT);
  });
  EXPECT_EQ(Host.LockCurrentDirectory(30'000), DosLockViolation);
  stop.join();
  EXPECT_TRUE(Host.TakeBreak());
  ::close(other);
}

// The programs a run starts hold the lock with it: a run killed while its
// archiver still works leaves the directory locked until the archiver ends.
TEST_F(PosixLock, IsInheritedByTheProgramsItRuns) {
  ASSERT_EQ(Host.LockCurrentDirectory(0), DosOk);
  WriteFile("fds.sh", "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > fds.txt\n");
  ::chmod("fds.sh", 0755);
  ASSERT_EQ(Host.RunProgram(Dir.Path + "/fds.sh", ""), DosOk);
  const std::string open = std::string("\n").append(ReadFile("fds.txt"));
  EXPECT_NE(open.find(std::string("\n").append(Dir.Path).append("\n")), std::string::npos) << open;
}

}  // namespace
