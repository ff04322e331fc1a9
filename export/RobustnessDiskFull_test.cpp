// A door on a small file system that really fills up: the free room is
// stepped through the sizes at which the disk is full in the middle of each
// reply and while the archiver writes.  Each run must end with a write
// error or a failed packing and lose nothing; once room is made, a clean
// run finishes the job.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "export/testing/RobustnessFixture.h"
#include "platform/DosErrors.h"

using namespace robustness;

namespace {

constexpr const char* Mount = "door";
constexpr const char* Filler = "FILLER.BIN";

// Fills the file system the current directory is on with Filler, then
// gives `room` bytes back.
void LeaveRoom(std::size_t room) {
  std::string block(4096, 'f');
  {
    std::ofstream out(Filler, std::ios::binary);
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  std::size_t size = ReadFile(Filler).size();
  (void)!::truncate(Filler, static_cast<off_t>(size > room ? size - room : 0));
}

// Replies of about 20, 60 and 100 KiB, in lines that do not pack well.
Sources LargeReplies() {
  Sources s;
  unsigned seed = 12345;
  int number = 1;
  for (int kib : {20, 60, 100}) {
    std::string text;
    while (text.size() < static_cast<std::size_t>(kib) * 1024) {
      std::string line = "Reply " + std::to_string(number) + " ";
      for (int i = 0; i < 120; ++i) {
        seed = seed * 1103515245u + 12345u;
        line += static_cast<char>('!' + (seed >> 16) % 90);
      }
      text += line + "\r\n";
    }
    char name[32];
    std::snprintf(name, sizeof name, "R%06d.MSG", number++);
    s[name] = text;
  }
  return s;
}

class DiskFull : public ::testing::Test {
 protected:
  TempDir Scratch{TempDir::Enter};
  bool Mounted = false;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    MakeDirectory(Mount);
    if (::mount("tmpfs", Mount, "tmpfs", 0, "size=512k") != 0)
      GTEST_SKIP() << "this machine cannot mount a tmpfs: " << std::strerror(errno);
    Mounted = true;
    ASSERT_EQ(::chdir(Mount), 0);
  }
  void TearDown() override {
    if (!Mounted) return;
    (void)!::chdir(Scratch.Path.c_str());
    ::umount2(Mount, MNT_DETACH);
  }
};

TEST_F(DiskFull, AtEveryPointLosesNothing) {
  const Sources replies = LargeReplies();
  int writeErrors = 0, packingFailures = 0, completed = 0;
  for (std::size_t room = 4096; room <= 200 * 1024; room += 6 * 1024) {
    const std::string trace = std::to_string(room / 1024) + " KiB free";
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
    WriteDoor(replies);
    LeaveRoom(room);
    const auto before = Snapshot();

    ChildOutcome o = RunVxpack();
    const auto after = Snapshot();
    if (o.Status == RtDiskWriteError) ++writeErrors;
    else if (o.Status == ExitPackingFailed) {
      ++packingFailures;
      // The archiver failed for want of room, and the advice says to make it.
      EXPECT_NE(o.Err.find("free space in this directory's file system"), std::string::npos) << trace << "\n" << o.Err;
    }
    else if (o.Status == 0) ++completed;
    else ADD_FAILURE() << trace << ": exit code " << o.Status << "\n" << o.Err;

    auto allowed = [&](const std::string& name) {
      if (name == PacketName || name == ArchiveName || name == "VXPOST") return true;
      return replies.count(name.substr(name.find('/') + 1)) && name.rfind("VXPOST/", 0) == 0 && !after.count(name);
    };
    EXPECT_EQ(Touched(before, after, allowed), std::vector<std::string>{}) << trace;
    if (after.count(PacketName)) {
      packet_walk::PacketWalk w = packet_walk::WalkPacket(after.at(PacketName).Bytes, Bbs);
      EXPECT_TRUE(w.Ok) << trace << ": the packet left behind: " << w.Fault;
    }

    // The user makes room and runs it again.
    std::remove(Filler);
    Tally tally(replies);
    EXPECT_EQ(FinishAndCount([] { return RunVxpack().Status; }, replies, tally), "") << trace;
    if (HasFailure()) return;
  }
  std::printf("[ figures  ] disk full: %d runs ended with a write error, %d with a failed packing, %d completed\n",
              writeErrors, packingFailures, completed);
  EXPECT_GT(writeErrors, 0);
  EXPECT_GT(packingFailures, 0);
}

}  // namespace
