// What the modules rely on from the seam, checked on the Linux platform
// over a temporary directory and on the in-memory one the module tests
// use, so that a test that passes on the fake also holds on Linux.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/DirListing.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/TempDir.h"

namespace {

// A door to test in: the platform, and how a test puts files there behind
// its back (as the door or another program would).  Paths in DOS form,
// relative to the current directory.
class LinuxDoor {
 public:
  Platform& Machine() { return Host; }
  void File(const std::string& path, const std::string& bytes) { WriteFile(Dir / Native(path), bytes); }
  void Directory(const std::string& path) { MakeDirectory(Dir / Native(path)); }
  void Link(const std::string& path, const std::string& target) {
    ASSERT_EQ(::symlink((Dir / Native(target)).c_str(), (Dir / Native(path)).c_str()), 0);
  }
  void Modified(const std::string& path, std::uint64_t seconds) {
    SetModified(Dir / Native(path), static_cast<std::time_t>(seconds));
  }
  // Another process takes the lock of the current directory.
  void LockElsewhere() {
    Other = std::make_unique<PosixPlatform>(0, nullptr);
    ASSERT_EQ(Other->LockCurrentDirectory(0), DosOk);
  }

 private:
  TempDir Dir{TempDir::Enter};
  PosixPlatform Host{0, nullptr};
  std::unique_ptr<PosixPlatform> Other;
  static std::string Native(std::string path) {
    for (char& c : path)
      if (c == '\\') c = '/';
    return path;
  }
};

class FakeDoor {
 public:
  Platform& Machine() { return Fake; }
  void File(const std::string& path, const std::string& bytes) { Fake.AddFile(path, bytes); }
  void Directory(const std::string& path) { Fake.AddDirectory(path); }
  void Link(const std::string& path, const std::string& target) { Fake.AddLink(path, target); }
  void Modified(const std::string& path, std::uint64_t seconds) { Fake.SetModified(path, seconds * 1000000000u); }
  void LockElsewhere() { Fake.LockHeldElsewhere = true; }

 private:
  FakePlatform Fake;
};

template <typename Door>
class Seam : public ::testing::Test {
 protected:
  Door D;
  Platform& P = D.Machine();

  FileHandle OpenOrFail(const std::string& path, FileAccess access) {
    FileHandle h = -1;
    EXPECT_EQ(P.Open(path, access, &h), DosOk) << path;
    return h;
  }
  std::string ReadAll(FileHandle h) {
    std::string bytes(256, '\0');
    std::size_t got = 0;
    EXPECT_EQ(P.ReadAt(h, 0, bytes.data(), bytes.size(), &got), DosOk);
    bytes.resize(got);
    return bytes;
  }
  std::string Contents(const std::string& path) {
    const FileHandle h = OpenOrFail(path, FileAccess::Read);
    const std::string bytes = ReadAll(h);
    EXPECT_EQ(P.Close(h), DosOk);
    return bytes;
  }
  std::vector<std::string> Found(const std::string& pattern, std::uint8_t mask = AttrAnyFile) {
    DirListing listing;
    std::vector<std::string> names;
    if (P.Search(pattern, mask, &listing) != DosOk) return names;
    for (std::size_t i = 0; i < listing.Size(); ++i) names.emplace_back(listing.Name(i));
    return names;
  }
};

using Doors = ::testing::Types<LinuxDoor, FakeDoor>;
class DoorNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, LinuxDoor> ? "Linux" : "Fake";
  }
};
TYPED_TEST_SUITE(Seam, Doors, DoorNames);

// The door's replies are taken in the order it wrote them: by modification
// time, and at the same time by name, byte by byte, whatever the order of
// creation.  An entry is described as it is, a link by what it points to.
TYPED_TEST(Seam, SearchOrdersByModificationThenNameAndDescribesEachEntry) {
  this->D.Directory("VXPOST");
  for (const char* name : {"b.MSG", "D.MSG", "A.MSG", "C.MSG"}) this->D.File(std::string("VXPOST\\") + name, name);
  this->D.Modified("VXPOST\\b.MSG", 1000);
  this->D.Modified("VXPOST\\D.MSG", 900);
  this->D.Modified("VXPOST\\A.MSG", 1000);
  this->D.Modified("VXPOST\\C.MSG", 900);
  EXPECT_EQ(this->Found("VXPOST\\*.MSG"), (std::vector<std::string>{"C.MSG", "D.MSG", "A.MSG", "b.MSG"}));

  this->D.Directory("VXPOST\\SUB.MSG");
  this->D.File("VXPOST\\LONG.TXT", "twelve bytes");
  this->D.Link("VXPOST\\LINK.MSG", "VXPOST\\LONG.TXT");
  this->D.Link("VXPOST\\GONE.MSG", "VXPOST\\NONE.TXT");
  DirEntry e;
  ASSERT_EQ(this->P.Lookup("VXPOST\\", "LINK.MSG", AttrAnyFile, &e), DosOk);
  EXPECT_TRUE(e.Link);
  EXPECT_EQ(e.Size, 12u);
  ASSERT_EQ(this->P.Lookup("VXPOST\\", "GONE.MSG", AttrAnyFile, &e), DosOk);
  EXPECT_TRUE(e.Link);
  EXPECT_EQ(e.Attr & AttrDirectory, 0);
  ASSERT_EQ(this->P.Lookup("VXPOST\\", "A.MSG", AttrAnyFile, &e), DosOk);
  EXPECT_FALSE(e.Link);
  EXPECT_EQ(e.Size, 5u);
  // A directory passes only a mask that asks for directories.
  ASSERT_EQ(this->P.Lookup("VXPOST\\", "SUB.MSG", AttrAnyFile, &e), DosOk);
  EXPECT_NE(e.Attr & AttrDirectory, 0);
  EXPECT_EQ(this->P.Lookup("VXPOST\\", "SUB.MSG", AttrArchive, &e), DosFileNotFound);
  const std::vector<std::string> files = this->Found("VXPOST\\*.MSG", AttrArchive);
  EXPECT_EQ(std::count(files.begin(), files.end(), "SUB.MSG"), 0);
  EXPECT_EQ(std::count(files.begin(), files.end(), "LINK.MSG"), 1);
}

// A deleted file is gone by its name at once; a handle still open on it
// reads what it held, and using it brings no file back.
TYPED_TEST(Seam, ADeletedFileStaysDeleted) {
  this->D.File("MYBBS.MSG", "packet");
  const FileHandle h = this->OpenOrFail("MYBBS.MSG", FileAccess::ReadWrite);
  ASSERT_EQ(this->P.Delete("MYBBS.MSG"), DosOk);
  EXPECT_EQ(this->ReadAll(h), "packet");
  EXPECT_EQ(this->P.WriteAt(h, 6, "!", 1), DosOk);
  std::uint64_t size = 0;
  EXPECT_EQ(this->P.Size(h, &size), DosOk);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(this->P.Close(h), DosOk);
  FileHandle again = -1;
  EXPECT_EQ(this->P.Open("MYBBS.MSG", FileAccess::Read, &again), DosFileNotFound);
  FileIdentity id;
  EXPECT_EQ(this->P.IdentityAt("MYBBS.MSG", &id), DosFileNotFound);
  EXPECT_EQ(this->P.Delete("MYBBS.MSG"), DosFileNotFound);
  EXPECT_TRUE(this->Found("MYBBS.*").empty());
}

// The size of an open file is the one it had at the open, and after this
// handle's own writes the size they made; another handle's growth is not
// seen.
TYPED_TEST(Seam, SizeOfAnOpenFileIsAsThisHandleKnowsIt) {
  this->D.File("MYBBS.MSG", "1234");
  const FileHandle reader = this->OpenOrFail("MYBBS.MSG", FileAccess::Read);
  const FileHandle writer = this->OpenOrFail("MYBBS.MSG", FileAccess::ReadWrite);
  ASSERT_EQ(this->P.WriteAt(writer, 4, "5678", 4), DosOk);
  std::uint64_t size = 0;
  ASSERT_EQ(this->P.Size(reader, &size), DosOk);
  EXPECT_EQ(size, 4u);
  ASSERT_EQ(this->P.Size(writer, &size), DosOk);
  EXPECT_EQ(size, 8u);
  ASSERT_EQ(this->P.Truncate(writer, 2), DosOk);
  ASSERT_EQ(this->P.Size(writer, &size), DosOk);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(this->P.Close(reader), DosOk);
  EXPECT_EQ(this->P.Close(writer), DosOk);
}

// A file keeps its identity while nothing changes it; a write changes its
// size and time but not its number, and another file under its name is
// another identity.  A link and a directory are known as such.
TYPED_TEST(Seam, IdentityTellsAFileFromItsChangesAndFromAnother) {
  this->D.File("A.MSG", "text");
  this->D.Modified("A.MSG", 1000);
  FileIdentity atPath, ofHandle;
  ASSERT_EQ(this->P.IdentityAt("A.MSG", &atPath), DosOk);
  const FileHandle h = this->OpenOrFail("A.MSG", FileAccess::ReadWrite);
  ASSERT_EQ(this->P.IdentityOf(h, &ofHandle), DosOk);
  EXPECT_EQ(atPath, ofHandle);
  EXPECT_EQ(atPath.Kind, EntryKind::Regular);
  EXPECT_EQ(atPath.Size, 4u);
  EXPECT_EQ(atPath.ModifiedNs, std::uint64_t{1000} * 1000000000u);

  ASSERT_EQ(this->P.WriteAt(h, 4, "!", 1), DosOk);
  FileIdentity written;
  ASSERT_EQ(this->P.IdentityAt("A.MSG", &written), DosOk);
  EXPECT_EQ(written.Inode, atPath.Inode);
  EXPECT_EQ(written.Size, 5u);
  EXPECT_NE(written.ModifiedNs, atPath.ModifiedNs);

  // Held open, the old file cannot lend its number to the new one.
  ASSERT_EQ(this->P.Delete("A.MSG"), DosOk);
  this->D.File("A.MSG", "text!");
  FileIdentity replaced;
  ASSERT_EQ(this->P.IdentityAt("A.MSG", &replaced), DosOk);
  EXPECT_NE(replaced.Inode, atPath.Inode);
  EXPECT_EQ(this->P.Close(h), DosOk);

  this->D.Link("L.MSG", "A.MSG");
  this->D.Directory("VXPOST");
  FileIdentity link, directory;
  ASSERT_EQ(this->P.IdentityAt("L.MSG", &link), DosOk);
  EXPECT_EQ(link.Kind, EntryKind::Link);
  ASSERT_EQ(this->P.IdentityAt("VXPOST", &directory), DosOk);
  EXPECT_EQ(directory.Kind, EntryKind::Other);
}

// A link is never opened, for reading or for making a file in its place;
// deleting it deletes the link, never what it points to.
TYPED_TEST(Seam, ALinkIsNeverFollowed) {
  this->D.File("REAL.MSG", "replies");
  this->D.Link("MYBBS.MSG", "REAL.MSG");
  for (FileAccess access : {FileAccess::Read, FileAccess::ReadWrite, FileAccess::CreateTruncate,
                            FileAccess::CreateNew}) {
    FileHandle h = -1;
    EXPECT_EQ(this->P.Open("MYBBS.MSG", access, &h), DosAccessDenied) << static_cast<int>(access);
  }
  EXPECT_EQ(this->Contents("REAL.MSG"), "replies");
  ASSERT_EQ(this->P.Delete("MYBBS.MSG"), DosOk);
  FileIdentity id;
  EXPECT_EQ(this->P.IdentityAt("MYBBS.MSG", &id), DosFileNotFound);
  EXPECT_EQ(this->Contents("REAL.MSG"), "replies");
}

// A new file is made only where its name is free; making it over an old
// one empties that file, which stays the same file.
TYPED_TEST(Seam, CreatingANewFile) {
  FileHandle h = -1;
  ASSERT_EQ(this->P.Open("MYBBS.TKN", FileAccess::CreateNew, &h), DosOk);
  ASSERT_EQ(this->P.Write(h, "line\n", 5), DosOk);
  ASSERT_EQ(this->P.Close(h), DosOk);
  EXPECT_EQ(this->P.Open("MYBBS.TKN", FileAccess::CreateNew, &h), DosAccessDenied);
  EXPECT_EQ(this->Contents("MYBBS.TKN"), "line\n");

  FileIdentity before, after;
  ASSERT_EQ(this->P.IdentityAt("MYBBS.TKN", &before), DosOk);
  ASSERT_EQ(this->P.Open("mybbs.tkn", FileAccess::CreateTruncate, &h), DosOk);
  ASSERT_EQ(this->P.Close(h), DosOk);
  ASSERT_EQ(this->P.IdentityAt("MYBBS.TKN", &after), DosOk);
  EXPECT_EQ(after.Inode, before.Inode);
  EXPECT_EQ(after.Size, 0u);
  EXPECT_EQ(this->Found("MYBBS.*"), (std::vector<std::string>{"MYBBS.TKN"}));
}

// The lock is taken once and held; while another process holds it, a run
// is told so when the wait is over.
TYPED_TEST(Seam, TheLockOfTheCurrentDirectory) {
  EXPECT_EQ(this->P.LockCurrentDirectory(0), DosOk);
  EXPECT_EQ(this->P.LockCurrentDirectory(0), DosOk);
}

TYPED_TEST(Seam, ALockHeldElsewhereIsAViolation) {
  this->D.LockElsewhere();
  EXPECT_EQ(this->P.LockCurrentDirectory(0), DosLockViolation);
}

// Reading and writing at an offset: a write past the end fills the gap
// with zero bytes; a read past the end reads nothing.
TYPED_TEST(Seam, ReadingAndWritingAtAnOffset) {
  this->D.File("MYBBS.MSG", "abcdef");
  const FileHandle h = this->OpenOrFail("MYBBS.MSG", FileAccess::ReadWrite);
  ASSERT_EQ(this->P.WriteAt(h, 2, "XY", 2), DosOk);
  ASSERT_EQ(this->P.WriteAt(h, 8, "Z", 1), DosOk);
  char buffer[8] = {};
  std::size_t got = 0;
  ASSERT_EQ(this->P.ReadAt(h, 1, buffer, 4, &got), DosOk);
  EXPECT_EQ(std::string(buffer, got), "bXYe");
  ASSERT_EQ(this->P.ReadAt(h, 9, buffer, 4, &got), DosOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(this->P.Close(h), DosOk);
  EXPECT_EQ(this->Contents("MYBBS.MSG"), std::string("abXYef\0\0Z", 9));
}

// A closed handle is refused by every operation, however it was opened.
TYPED_TEST(Seam, AClosedHandleIsRefused) {
  this->D.File("MYBBS.MSG", "abc");
  Platform& p = this->P;
  for (FileAccess access : {FileAccess::Read, FileAccess::ReadWrite}) {
    SCOPED_TRACE(access == FileAccess::Read ? "opened to read" : "opened to read and write");
    const FileHandle h = this->OpenOrFail("MYBBS.MSG", access);
    ASSERT_EQ(p.Close(h), DosOk);
    char c = 0;
    std::size_t got = 0;
    std::uint64_t size = 0;
    FileIdentity id;
    EXPECT_EQ(p.Read(h, &c, 1, &got), DosInvalidHandle);
    EXPECT_EQ(p.ReadAt(h, 0, &c, 1, &got), DosInvalidHandle);
    EXPECT_EQ(p.Write(h, "x", 1), DosInvalidHandle);
    EXPECT_EQ(p.Size(h, &size), DosInvalidHandle);
    EXPECT_EQ(p.Seek(h, 0), DosInvalidHandle);
    EXPECT_EQ(p.Sync(h), DosInvalidHandle);
    EXPECT_EQ(p.IdentityOf(h, &id), DosInvalidHandle);
    EXPECT_EQ(p.Close(h), DosInvalidHandle);
  }
  EXPECT_EQ(this->Contents("MYBBS.MSG"), "abc");
}

// What a missing file or directory answers, operation by operation.
TYPED_TEST(Seam, AMissingFileOrDirectoryAnswersItsCode) {
  this->D.Directory("VXPOST");
  this->D.File("VXPOST\\A.MSG", "a");
  Platform& p = this->P;
  FileHandle h = -1;
  FileIdentity id;
  DirListing listing;
  struct Case {
    const char* What;
    int Code;
    int Expected;
  };
  const Case cases[] = {
      {"open a missing file", p.Open("VXPOST\\NONE.MSG", FileAccess::Read, &h), DosFileNotFound},
      {"open in a missing directory", p.Open("NODIR\\A.MSG", FileAccess::Read, &h), DosPathNotFound},
      {"create in a missing directory", p.Open("NODIR\\A.MSG", FileAccess::CreateNew, &h), DosPathNotFound},
      {"open a directory", p.Open("VXPOST", FileAccess::Read, &h), DosAccessDenied},
      {"delete a missing file", p.Delete("VXPOST\\NONE.MSG"), DosFileNotFound},
      {"delete in a missing directory", p.Delete("NODIR\\A.MSG"), DosPathNotFound},
      {"delete a directory", p.Delete("VXPOST"), DosAccessDenied},
      {"identity of a missing file", p.IdentityAt("VXPOST\\NONE.MSG", &id), DosFileNotFound},
      {"identity in a missing directory", p.IdentityAt("NODIR\\A.MSG", &id), DosPathNotFound},
      {"search a missing directory", p.Search("NODIR\\*.MSG", AttrAnyFile, &listing), DosPathNotFound},
      {"search with wildcards, no match", p.Search("VXPOST\\*.TXT", AttrAnyFile, &listing), DosNoMoreFiles},
      {"search for a missing name", p.Search("VXPOST\\NONE.MSG", AttrAnyFile, &listing), DosFileNotFound},
      {"can create in a missing directory", p.CheckCanCreate("NODIR\\A.MSG"), DosPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Code, c.Expected) << c.What;
}

}  // namespace
