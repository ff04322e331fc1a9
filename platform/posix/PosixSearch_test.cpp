#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/DosErrors.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/testing/RunChild.h"
#include "platform/testing/TempDir.h"

namespace {

class PosixSearch : public ::testing::Test {
 protected:
  TempDir Dir{TempDir::Enter};
  PosixPlatform Host{0, nullptr};

  std::string Names(const std::string& pattern, std::uint8_t mask) {
    DirListing found;
    int rc = Host.Search(pattern, mask, &found);
    std::string names = rc == 0 ? "" : "rc " + std::to_string(rc);
    for (std::size_t i = 0; i < found.Size(); ++i) names.append(names.empty() ? "" : " ").append(found.Name(i));
    return names;
  }
};

TEST_F(PosixSearch, FindsTheDirectoryWhateverItsCase) {
  MakeDirectory("vxpost");
  EXPECT_EQ(Names("VXPOST", AttrAnyFile), "vxpost");
  DirEntry e;
  ASSERT_EQ(Host.Lookup("", "vxpost", AttrAnyFile, &e), 0);
  EXPECT_EQ(e.Attr, AttrDirectory);
}

TEST_F(PosixSearch, OldestFirstThenByName) {
  MakeDirectory("vxpost");
  const std::time_t t = 1'000'000'000;
  struct {
    const char* Name;
    long Nanoseconds;
  } files[] = {{"c.msg", 500}, {"b.msg", 0}, {"a.msg", 500}, {"d.msg", 499}, {"e.txt", 0}};
  for (const auto& f : files) {
    std::string path = std::string("vxpost/") + f.Name;
    WriteFile(path, "x");
    SetModified(path, t, f.Nanoseconds);
  }
  SetModified("vxpost/b.msg", t - 1);
  EXPECT_EQ(Names("VXPOST\\*.MSG", AttrAnyFile), "b.msg d.msg a.msg c.msg");
  EXPECT_EQ(Names("vxpost/?.*", 0), "b.msg e.txt d.msg a.msg c.msg");
}

TEST_F(PosixSearch, ANameWithoutWildcardsFindsTheEntryItOpens) {
  WriteFile("MYBBS.MSG", "new");
  WriteFile("mybbs.msg", "old");
  SetModified("mybbs.msg", 1'000'000'000);
  WriteFile("other.msg", "x");
  MakeDirectory("sub");
  WriteFile("SUB", "x");
  EXPECT_EQ(Names("MYBBS.MSG", AttrAnyFile), "MYBBS.MSG");
  // Without an entry of exactly that name, the oldest in another case.
  EXPECT_EQ(Names("MyBbs.Msg", AttrAnyFile), "mybbs.msg MYBBS.MSG");
  // One the mask keeps out is looked for in another case too.
  EXPECT_EQ(Names("sub", 0), "SUB");
}

TEST_F(PosixSearch, SpecialEntriesPassOnlyWhenTheMaskHasTheirBits) {
  MakeDirectory("vxpost");
  MakeDirectory("vxpost/sub.msg");
  MakeDirectory("vxpost/.hid.msg");
  WriteFile("vxpost/.dot.msg", "x");
  WriteFile("vxpost/plain.msg", "x");
  ASSERT_EQ(::symlink("plain.msg", "vxpost/link.msg"), 0);
  ASSERT_EQ(::symlink("sub.msg", "vxpost/dirlink.msg"), 0);
  ASSERT_EQ(::symlink("nowhere", "vxpost/dangling.msg"), 0);
  const struct {
    std::uint8_t Mask;
    const char* Names;
  } cases[] = {
      {0, "dangling.msg link.msg plain.msg"},
      {AttrReadOnly | AttrArchive, "dangling.msg link.msg plain.msg"},
      {AttrHidden, ".dot.msg dangling.msg link.msg plain.msg"},
      {AttrDirectory, "dangling.msg dirlink.msg link.msg plain.msg sub.msg"},
      {AttrHidden | AttrDirectory, ".dot.msg .hid.msg dangling.msg dirlink.msg link.msg plain.msg sub.msg"},
      {AttrAnyFile, ".dot.msg .hid.msg dangling.msg dirlink.msg link.msg plain.msg sub.msg"},
  };
  // One time for all, so that only the names decide the order.
  for (const char* n : {"sub.msg", ".hid.msg", ".dot.msg", "plain.msg", "link.msg", "dirlink.msg", "dangling.msg"})
    SetModified(std::string("vxpost/") + n, 1'000'000'000);
  for (const auto& c : cases) EXPECT_EQ(Names("VXPOST\\*.MSG", c.Mask), c.Names) << "mask " << int(c.Mask);
  // A link is marked as one, whatever it points to.
  DirListing found;
  ASSERT_EQ(Host.Search("VXPOST\\*.MSG", AttrAnyFile, &found), 0);
  std::string links;
  for (std::size_t i = 0; i < found.Size(); ++i) {
    DirEntry e;
    ASSERT_EQ(Host.Lookup("VXPOST\\", std::string(found.Name(i)), AttrAnyFile, &e), 0);
    if (e.Link) links += (links.empty() ? "" : " ") + e.Name;
  }
  EXPECT_EQ(links, "dangling.msg dirlink.msg link.msg");
}

TEST_F(PosixSearch, EntriesCarryAttributesTimeAndSize) {
  WriteFile("ro.msg", "12345");
  ASSERT_EQ(::chmod("ro.msg", 0444), 0);
  std::tm local{};
  local.tm_year = 1994 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 7;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  SetModified("ro.msg", std::mktime(&local));
  DirEntry found;
  ASSERT_EQ(Host.Lookup("", "ro.msg", 0, &found), 0);
  EXPECT_EQ(found.Name, "ro.msg");
  EXPECT_EQ(found.Attr, AttrReadOnly | AttrArchive);
  EXPECT_EQ(found.Size, 5u);
  const std::uint32_t date = (1994 - 1980) << 9 | 3 << 5 | 5, time = 14 << 11 | 7 << 5 | 9 / 2;
  EXPECT_EQ(found.DosTime, date << 16 | time);
}

// Each entry gets the time of its own second, whichever was looked at
// before it: a second seen again, a later one, one of another day.
TEST_F(PosixSearch, EachEntryGetsTheTimeOfItsOwnSecond) {
  struct Case {
    const char* Name;
    int Day, Hour, Minute, Second;
  } cases[] = {{"a.msg", 5, 14, 7, 9}, {"b.msg", 5, 14, 7, 11}, {"c.msg", 5, 14, 7, 9}, {"d.msg", 6, 0, 0, 0}};
  for (const Case& c : cases) {
    WriteFile(c.Name, "x");
    std::tm local{};
    local.tm_year = 1994 - 1900;
    local.tm_mon = 2;
    local.tm_mday = c.Day;
    local.tm_hour = c.Hour;
    local.tm_min = c.Minute;
    local.tm_sec = c.Second;
    local.tm_isdst = -1;
    SetModified(c.Name, std::mktime(&local));
  }
  EXPECT_EQ(Names("*.MSG", 0), "a.msg c.msg b.msg d.msg");
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      DirEntry found;
      ASSERT_EQ(Host.Lookup("", c.Name, 0, &found), 0);
      const std::uint32_t date = (1994 - 1980) << 9 | 3 << 5 | c.Day;
      const std::uint32_t time = c.Hour << 11 | c.Minute << 5 | c.Second / 2;
      EXPECT_EQ(found.DosTime, date << 16 | time) << c.Name;
    }
  }
}

// The look at one entry as the search hands it out: of exactly the name
// the listing holds, whatever is in it, and "not there" once it is gone
// or no longer passes the mask.
TEST_F(PosixSearch, LookupTakesTheEntryAsItIsNow) {
  MakeDirectory("vxpost");
  WriteFile("vxpost/back\\slash.msg", "x");
  WriteFile("vxpost/a.msg", "x");
  DirEntry e;
  EXPECT_EQ(Host.Lookup("VXPOST\\", "back\\slash.msg", AttrAnyFile, &e), 0);
  EXPECT_EQ(e.Name, "back\\slash.msg");
  EXPECT_EQ(Host.Lookup("VXPOST\\", "A.MSG", AttrAnyFile, &e), DosFileNotFound);
  EXPECT_EQ(Host.Lookup("VXPOST\\", "gone.msg", AttrAnyFile, &e), DosFileNotFound);
  EXPECT_EQ(Host.Lookup("NOPE\\", "a.msg", AttrAnyFile, &e), DosFileNotFound);
  std::remove("vxpost/a.msg");
  MakeDirectory("vxpost/a.msg");
  EXPECT_EQ(Host.Lookup("VXPOST\\", "a.msg", 0, &e), DosFileNotFound);
  EXPECT_EQ(Host.Lookup("VXPOST\\", "a.msg", AttrDirectory, &e), 0);
}

TEST_F(PosixSearch, AnswersWhyNothingWasFound) {
  MakeDirectory("vxpost");
  WriteFile("file", "x");
  const struct {
    const char* Pattern;
    const char* Result;
  } cases[] = {
      {"VXPOST\\*.MSG", "rc 18"},
      {"VXPOST\\A.MSG", "rc 2"},
      {"NOPE\\*.MSG", "rc 3"},
      {"NOPE\\A.MSG", "rc 3"},
      {"FILE\\*.*", "rc 3"},
      {"A\\B\\*.*", "rc 3"},
      {"NOPE", "rc 2"},
      {"*.ZZZ", "rc 18"},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(c.Pattern, AttrAnyFile), c.Result) << c.Pattern;
}

// A name that is not there as written is looked for in the directory's
// names; when they cannot be read, the answer is that failure, never "not
// there": an entry of another case may be there, and a file made beside
// it would be a second one.  A name that is there as written needs no
// listing.
TEST_F(PosixSearch, ADirectoryWhoseNamesCannotBeReadGivesNoAnswer) {
  MakeDirectory("shut");
  WriteFile("shut/a.msg", "x");
  ASSERT_EQ(::chmod("shut", 0300), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown("shut", 65534, 65534), 0);
  }
  EXPECT_TRUE(WherePermissionsHold([&] {
    FileHandle h;
    const std::string got = Names("SHUT\\A.MSG", AttrAnyFile) + ", " + Names("SHUT\\a.msg", AttrAnyFile) + ", " +
                            std::to_string(Host.Open("SHUT\\A.MSG", FileAccess::Read, &h)) + ", " +
                            std::to_string(Host.Open("SHUT\\NEW.MSG", FileAccess::CreateNew, &h));
    const std::string expected = "rc 5, a.msg, 5, 5";
    if (got != expected) std::fprintf(stderr, "got %s, expected %s\n", got.c_str(), expected.c_str());
    return got == expected;
  }));
}

TEST_F(PosixSearch, WorksFromAnAbsolutePathAndTheRoot) {
  MakeDirectory("vxpost");
  WriteFile("vxpost/a.msg", "x");
  EXPECT_EQ(Names(Dir.Path + "\\VXPOST\\*.MSG", 0), "a.msg");
  DirListing found;
  EXPECT_EQ(Host.Search("\\TMP", AttrDirectory, &found), 0);
}

}  // namespace
