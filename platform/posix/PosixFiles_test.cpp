#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/DosErrors.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/TempDir.h"

namespace {

class PosixFiles : public ::testing::Test {
 protected:
  TempDir Dir{TempDir::Enter};
  PosixPlatform Host{0, nullptr};

  std::string ReadAll(const std::string& path) {
    FileHandle h = -1;
    EXPECT_EQ(Host.Open(path, FileAccess::Read, &h), 0) << path;
    std::string bytes(64, '\0');
    std::size_t got = 0;
    EXPECT_EQ(Host.Read(h, bytes.data(), bytes.size(), &got), 0);
    EXPECT_EQ(Host.Close(h), 0);
    bytes.resize(got);
    return bytes;
  }
};

TEST_F(PosixFiles, NamesMatchWithoutRegardToCaseExactNameFirst) {
  MakeDirectory("vxpost");
  WriteFile("vxpost/a.msg", "lower");
  WriteFile("mybbs.msg", "packet");
  WriteFile("Twin.txt", "mixed");
  WriteFile("TWIN.TXT", "upper");
  EXPECT_EQ(ReadAll("MYBBS.MSG"), "packet");
  EXPECT_EQ(ReadAll("VXPOST\\A.MSG"), "lower");
  EXPECT_EQ(ReadAll("VxPost/a.MSG"), "lower");
  EXPECT_EQ(ReadAll(Dir.Path + "\\VXPOST\\A.MSG"), "lower");
  EXPECT_EQ(ReadAll("\\" + Dir.Path.substr(1) + "\\vxpost\\a.msg"), "lower");
  EXPECT_EQ(ReadAll("TWIN.TXT"), "upper");
  EXPECT_EQ(ReadAll("Twin.txt"), "mixed");
  // Neither spelling is exact: the first in byte order ("TWIN.TXT" < "Twin.txt").
  EXPECT_EQ(ReadAll("twin.txt"), "upper");
}

TEST_F(PosixFiles, CreateKeepsTheWrittenNameOrReusesAnEntryOfAnotherCase) {
  WriteFile("other.msg", "old contents");
  FileHandle h = -1;
  ASSERT_EQ(Host.Open("MyBbs.Msg", FileAccess::CreateTruncate, &h), 0);
  ASSERT_EQ(Host.Write(h, "abc", 3), 0);
  ASSERT_EQ(Host.Close(h), 0);
  EXPECT_EQ(ReadFile("MyBbs.Msg"), "abc");

  ASSERT_EQ(Host.Open("OTHER.MSG", FileAccess::CreateTruncate, &h), 0);
  ASSERT_EQ(Host.Close(h), 0);
  EXPECT_EQ(ReadFile("other.msg"), "");
  EXPECT_FALSE(PathExists("OTHER.MSG"));
}

// What the platform has found once is taken again without looking, so a
// name that has since gone, or changed its case, must be looked for anew,
// and what the run itself deletes and creates must be seen as it is.
TEST_F(PosixFiles, ANameFoundOnceIsLookedForAgainWhenItHasGone) {
  MakeDirectory("VxPost");
  WriteFile("VxPost/Reply.msg", "one");
  EXPECT_EQ(ReadAll("VXPOST\\REPLY.MSG"), "one");
  ASSERT_EQ(::rename("VxPost/Reply.msg", "VxPost/REPLY.msg"), 0);
  EXPECT_EQ(ReadAll("VXPOST\\REPLY.MSG"), "one");
  ASSERT_EQ(::rename("VxPost", "vxpost"), 0);
  EXPECT_EQ(ReadAll("VXPOST\\REPLY.MSG"), "one");

  // Deleted by the run, then made by it again: under the name as written.
  EXPECT_EQ(Host.Delete("VXPOST\\REPLY.MSG"), DosOk);
  EXPECT_FALSE(PathExists("vxpost/REPLY.msg"));
  FileHandle h = -1;
  EXPECT_EQ(Host.Open("VXPOST\\REPLY.MSG", FileAccess::Read, &h), DosFileNotFound);
  ASSERT_EQ(Host.Open("VXPOST\\REPLY.MSG", FileAccess::CreateTruncate, &h), DosOk);
  ASSERT_EQ(Host.Close(h), 0);
  EXPECT_TRUE(PathExists("vxpost/REPLY.MSG"));

  // Gone behind the run's back and back in another case: created over
  // the entry that is there now, never beside it under the old name.  (A
  // directory's names are read once a run; a program run, which may
  // change anything, has them read again.)
  WriteFile("mybbs.msg", "old");
  ASSERT_EQ(Host.RunProgram("/bin/true", ""), DosOk);
  EXPECT_EQ(ReadAll("MYBBS.MSG"), "old");
  ASSERT_EQ(::unlink("mybbs.msg"), 0);
  WriteFile("MyBbs.msg", "new");
  EXPECT_EQ(ReadAll("MYBBS.MSG"), "new");
  ASSERT_EQ(::unlink("MyBbs.msg"), 0);
  WriteFile("MYbbs.msg", "newer");
  ASSERT_EQ(Host.Open("MYBBS.MSG", FileAccess::CreateTruncate, &h), DosOk);
  ASSERT_EQ(Host.Close(h), 0);
  EXPECT_EQ(ReadFile("MYbbs.msg"), "");
  EXPECT_FALSE(PathExists("mybbs.msg"));

  // A file found once and then put in the place of by a FIFO or a
  // directory is still refused, at once.
  WriteFile("vxpost/swap.msg", "x");
  EXPECT_EQ(ReadAll("VXPOST\\SWAP.MSG"), "x");
  ASSERT_EQ(::unlink("vxpost/swap.msg"), 0);
  ASSERT_EQ(::mkfifo("vxpost/swap.msg", 0644), 0);
  EXPECT_EQ(Host.Open("VXPOST\\SWAP.MSG", FileAccess::Read, &h), DosAccessDenied);
  ASSERT_EQ(::unlink("vxpost/swap.msg"), 0);
  MakeDirectory("vxpost/swap.msg");
  EXPECT_EQ(Host.Open("VXPOST\\SWAP.MSG", FileAccess::ReadWrite, &h), DosAccessDenied);
}

// The size and the end the open saw are taken until the file changes.
TEST_F(PosixFiles, SizeAndEndFollowWritesCutsAndSeeks) {
  WriteFile("data.msg", "0123456789");
  FileHandle h = -1;
  ASSERT_EQ(Host.Open("DATA.MSG", FileAccess::ReadWrite, &h), DosOk);
  std::uint64_t size = 0;
  char buffer[32];
  std::size_t got = 0;
  EXPECT_EQ(Host.Size(h, &size), DosOk);
  EXPECT_EQ(size, 10u);
  ASSERT_EQ(Host.Read(h, buffer, 4, &got), DosOk);
  EXPECT_EQ(got, 4u);
  ASSERT_EQ(Host.Read(h, buffer, sizeof buffer, &got), DosOk);
  EXPECT_EQ(std::string(buffer, got), "456789");
  ASSERT_EQ(Host.Seek(h, 10), DosOk);
  ASSERT_EQ(Host.Write(h, "abcde", 5), DosOk);
  EXPECT_EQ(Host.Size(h, &size), DosOk);
  EXPECT_EQ(size, 15u);
  ASSERT_EQ(Host.Seek(h, 8), DosOk);
  ASSERT_EQ(Host.Read(h, buffer, sizeof buffer, &got), DosOk);
  EXPECT_EQ(std::string(buffer, got), "89abcde");
  ASSERT_EQ(Host.Truncate(h, 3), DosOk);
  EXPECT_EQ(Host.Size(h, &size), DosOk);
  EXPECT_EQ(size, 3u);
  ASSERT_EQ(Host.WriteAt(h, 5, "Z", 1), DosOk);
  EXPECT_EQ(Host.Size(h, &size), DosOk);
  EXPECT_EQ(size, 6u);
  ASSERT_EQ(Host.ReadAt(h, 0, buffer, sizeof buffer, &got), DosOk);
  EXPECT_EQ(std::string(buffer, got), std::string("012\0\0Z", 6));
  ASSERT_EQ(Host.Close(h), 0);

  // Grown by someone else after the open: read to the size seen then, and
  // the whole of it by the next open.
  ASSERT_EQ(Host.Open("DATA.MSG", FileAccess::Read, &h), DosOk);
  WriteFile("data.msg", std::string("012\0\0Z", 6) + "more");
  ASSERT_EQ(Host.Read(h, buffer, sizeof buffer, &got), DosOk);
  EXPECT_GE(got, 6u);
  ASSERT_EQ(Host.Close(h), 0);
  EXPECT_EQ(ReadAll("DATA.MSG"), std::string("012\0\0Zmore", 10));
}

TEST_F(PosixFiles, CreatedFilesTakeTheUmask) {
  mode_t old = ::umask(027);
  FileHandle h = -1;
  ASSERT_EQ(Host.Open("NEW.MSG", FileAccess::CreateTruncate, &h), 0);
  ASSERT_EQ(Host.Close(h), 0);
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat("NEW.MSG", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(PosixFiles, OpenAndDeleteAnswerFileOrPathNotFound) {
  MakeDirectory("vxpost");
  WriteFile("plain", "x");
  FileHandle h = -1;
  EXPECT_EQ(Host.Open("MISSING.MSG", FileAccess::Read, &h), DosFileNotFound);
  EXPECT_EQ(Host.Open("VXPOST\\MISSING.MSG", FileAccess::ReadWrite, &h), DosFileNotFound);
  EXPECT_EQ(Host.Open("NODIR\\A.MSG", FileAccess::Read, &h), DosPathNotFound);
  EXPECT_EQ(Host.Open("NODIR\\A.MSG", FileAccess::CreateTruncate, &h), DosPathNotFound);
  EXPECT_EQ(Host.Open("PLAIN\\A.MSG", FileAccess::CreateTruncate, &h), DosPathNotFound);
  EXPECT_EQ(Host.Delete("MISSING.MSG"), DosFileNotFound);
  EXPECT_EQ(Host.Delete("NODIR\\A.MSG"), DosPathNotFound);
}

// A file found missing by the names the run has read is answered for
// again without a look, but only until the run changes what it knows: a
// file it makes, or one made while a program ran, is seen at once.
TEST_F(PosixFiles, AFileFoundMissingIsSeenOnceItIsMade) {
  WriteFile("other", "x");
  FileHandle h = -1;
  FileIdentity id;
  // The first look reads the directory's names, the second answers by them.
  ASSERT_EQ(Host.Open("MYBBS.HDR", FileAccess::ReadWrite, &h), DosFileNotFound);
  ASSERT_EQ(Host.Open("MYBBS.HDR", FileAccess::ReadWrite, &h), DosFileNotFound);
  EXPECT_EQ(Host.IdentityAt("MYBBS.HDR", &id), DosFileNotFound);
  ASSERT_EQ(Host.Open("MYBBS.HDR", FileAccess::CreateNew, &h), DosOk);
  ASSERT_EQ(Host.Write(h, "abc", 3), DosOk);
  ASSERT_EQ(Host.Close(h), DosOk);
  ASSERT_EQ(Host.IdentityAt("MYBBS.HDR", &id), DosOk);
  EXPECT_EQ(id.Size, 3u);

  ASSERT_EQ(Host.Delete("MYBBS.HDR"), DosOk);
  EXPECT_EQ(Host.IdentityAt("MYBBS.HDR", &id), DosFileNotFound);
  WriteFile("mybbs.hdr", "abcd");
  ASSERT_EQ(Host.RunProgram("/bin/true", ""), DosOk);
  ASSERT_EQ(Host.IdentityAt("MYBBS.HDR", &id), DosOk);
  EXPECT_EQ(id.Size, 4u);
}

TEST_F(PosixFiles, AnythingButARegularFileIsRefusedAtOnce) {
  MakeDirectory("vxpost");
  WriteFile("plain", "kept");
  ASSERT_EQ(::mkfifo("pipe.msg", 0644), 0);
  ASSERT_EQ(::symlink("vxpost", "dirlink"), 0);
  // A link is never followed, be it to a file or to nowhere (where a
  // create would make the file it names).
  ASSERT_EQ(::symlink("plain", "filelink"), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
  auto start = std::chrono::steady_clock::now();
  for (const char* path : {"VXPOST", "PIPE.MSG", "DIRLINK", "FILELINK", "DANGLING", "/dev/null"})
    for (FileAccess access :
         {FileAccess::Read, FileAccess::ReadWrite, FileAccess::CreateTruncate, FileAccess::CreateNew}) {
      FileHandle h = -1;
      EXPECT_EQ(Host.Open(path, access, &h), DosAccessDenied) << path << " " << static_cast<int>(access);
    }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(Host.Delete("VXPOST"), DosAccessDenied);
  EXPECT_EQ(ReadFile("plain"), "kept");
  EXPECT_FALSE(PathExists("nowhere"));
}

TEST_F(PosixFiles, CreateNewMakesAFileOnlyWhereThereIsNone) {
  WriteFile("old.msg", "kept");
  FileHandle h = -1;
  EXPECT_EQ(Host.Open("OLD.MSG", FileAccess::CreateNew, &h), DosAccessDenied);
  EXPECT_EQ(ReadFile("old.msg"), "kept");
  ASSERT_EQ(Host.Open("NEW.MSG", FileAccess::CreateNew, &h), 0);
  ASSERT_EQ(Host.Write(h, "new", 3), 0);
  ASSERT_EQ(Host.Close(h), 0);
  EXPECT_EQ(ReadFile("NEW.MSG"), "new");
}

TEST_F(PosixFiles, ReadWriteSeekSizeTruncateSyncOnOneHandle) {
  FileHandle h = -1;
  ASSERT_EQ(Host.Open("DATA.BIN", FileAccess::CreateTruncate, &h), 0);
  ASSERT_EQ(Host.Write(h, "0123456789", 10), 0);
  std::uint64_t size = 0;
  ASSERT_EQ(Host.Size(h, &size), 0);
  EXPECT_EQ(size, 10u);
  ASSERT_EQ(Host.Seek(h, 4), 0);
  ASSERT_EQ(Host.Write(h, "ab", 2), 0);
  ASSERT_EQ(Host.Seek(h, 2), 0);
  char buf[32] = {};
  std::size_t got = 0;
  // Asking for more than is there gives the rest; at the end, nothing.
  ASSERT_EQ(Host.Read(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "23ab6789");
  ASSERT_EQ(Host.Read(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(Host.Truncate(h, 3), 0);
  ASSERT_EQ(Host.Sync(h), 0);
  ASSERT_EQ(Host.Size(h, &size), 0);
  EXPECT_EQ(size, 3u);
  ASSERT_EQ(Host.Close(h), 0);
  EXPECT_EQ(ReadFile("DATA.BIN"), "012");

  // An existing file opened for reading and writing keeps its contents.
  ASSERT_EQ(Host.Open("data.bin", FileAccess::ReadWrite, &h), 0);
  ASSERT_EQ(Host.Seek(h, 3), 0);
  ASSERT_EQ(Host.Write(h, "3", 1), 0);
  ASSERT_EQ(Host.Close(h), 0);
  EXPECT_EQ(ReadFile("DATA.BIN"), "0123");

  ASSERT_EQ(Host.Delete("Data.Bin"), 0);
  EXPECT_FALSE(PathExists("DATA.BIN"));
}

TEST_F(PosixFiles, WrongUseOfAHandleIsRefused) {
  WriteFile("ro.msg", "x");
  FileHandle h = -1;
  ASSERT_EQ(Host.Open("RO.MSG", FileAccess::Read, &h), 0);
  EXPECT_EQ(Host.Write(h, "y", 1), DosAccessDenied);
  EXPECT_EQ(Host.Truncate(h, 0), DosAccessDenied);
  ASSERT_EQ(Host.Close(h), 0);
  h = 1000;  // never open in a test process
  char c;
  std::size_t got = 0;
  std::uint64_t size = 0;
  EXPECT_EQ(Host.Read(h, &c, 1, &got), DosInvalidHandle);
  EXPECT_EQ(Host.Write(h, "y", 1), DosInvalidHandle);
  EXPECT_EQ(Host.Size(h, &size), DosInvalidHandle);
  EXPECT_EQ(Host.Seek(h, 0), DosInvalidHandle);
  EXPECT_EQ(Host.Close(h), DosInvalidHandle);
}

// The descriptor of a file closed after reading may outlive its handle,
// but never past a deletion (a deleted file keeps its blocks while a
// descriptor holds it), a flush or a program run.
TEST_F(PosixFiles, AReadersDescriptorGoesBeforeADeletionAFlushOrAProgramRun) {
  WriteFile("a.msg", "x");
  struct Case {
    const char* What;
    std::function<int()> Does;
  };
  const Case cases[] = {
      {"a file's flush",
       [&] {
         FileHandle w = -1;
         if (int rc = Host.Open("OTHER.MSG", FileAccess::ReadWrite, &w)) return rc;
         const int rc = Host.Sync(w);
         return rc != 0 ? rc : Host.Close(w);
       }},
      {"a directory's flush", [&] { return Host.SyncDirectoryOf("OTHER.MSG"); }},
      {"a program run", [&] { return Host.RunProgram("/bin/true", ""); }},
      {"a deletion", [&] { return Host.Delete("OTHER.MSG"); }},
  };
  WriteFile("other.msg", "y");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FileHandle h = -1;
    ASSERT_EQ(Host.Open("A.MSG", FileAccess::Read, &h), 0);
    ASSERT_EQ(Host.Close(h), 0);
    ASSERT_EQ(c.Does(), 0);
    EXPECT_EQ(::fcntl(h, F_GETFD), -1);
    EXPECT_EQ(Host.Close(h), DosInvalidHandle);
  }
}

// However many files are read and closed, the descriptors that wait hold
// no more than a quarter of the limit on open files, and never keep a
// file from being opened.
TEST_F(PosixFiles, ClosedReadersNeverUseUpTheOpenFiles) {
  const auto openNow = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit low = before;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  struct Restore {
    rlimit Limit;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &Limit); }
  } restore{before};
  WriteFile("a.msg", "x");
  const auto base = openNow();
  auto most = base;
  for (int i = 0; i < 100; ++i) {
    FileHandle h = -1;
    ASSERT_EQ(Host.Open("A.MSG", FileAccess::Read, &h), 0) << "open " << i;
    ASSERT_EQ(Host.Close(h), 0);
    most = std::max(most, openNow());
  }
  EXPECT_LE(most, base + 64 / 4);
}

TEST_F(PosixFiles, AReadOnlyFileCannotBeOpenedForWriting) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  WriteFile("locked.msg", "x");
  ASSERT_EQ(::chmod("locked.msg", 0444), 0);
  FileHandle h = -1;
  EXPECT_EQ(Host.Open("LOCKED.MSG", FileAccess::ReadWrite, &h), DosAccessDenied);
  EXPECT_EQ(Host.Open("LOCKED.MSG", FileAccess::CreateTruncate, &h), DosAccessDenied);
  EXPECT_EQ(ReadFile("locked.msg"), "x");
}

// The tests of the modules delete on the fake platform: it must refuse
// what Linux refuses and nothing more.  A read-only file is deleted; a
// directory without write permission keeps its files.
TEST_F(PosixFiles, DeletionAgreesWithTheFakePlatform) {
  FakePlatform fake;
  fake.AddFile("LOCKED.MSG", "x", AttrReadOnly | AttrArchive);
  fake.AddFile("SHUT\\A.MSG", "x");
  fake.MakeDirectoryReadOnly("SHUT");
  WriteFile("locked.msg", "x");
  ASSERT_EQ(::chmod("locked.msg", 0444), 0);
  ASSERT_EQ(::mkdir("shut", 0700), 0);
  WriteFile("shut/a.msg", "x");
  ASSERT_EQ(::chmod("shut", 0555), 0);
  const bool root = ::geteuid() == 0;
  struct Case { const char* Path; int Code; };
  const Case cases[] = {{"LOCKED.MSG", DosOk}, {"SHUT\\A.MSG", DosAccessDenied}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(fake.Delete(c.Path), c.Code);
    // Root deletes in any directory.
    if (!root || c.Code == DosOk) {
      EXPECT_EQ(Host.Delete(c.Path), c.Code);
    }
  }
}

}  // namespace
