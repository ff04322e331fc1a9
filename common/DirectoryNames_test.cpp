#include "common/DirectoryNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/RunChild.h"

namespace {

namespace fs = std::filesystem;

using List = std::vector<std::string>;

class DirectoryNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vx-names.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Make(const std::string& name) { std::ofstream(Dir + "/" + name) << "x"; }
  // The names, from a directory that can be read.
  List Matches(const std::string& dir, std::string_view name) {
    List matches;
    EXPECT_EQ(Names.IgnoringCase(dir, name, &matches), 0) << dir;
    return matches;
  }

  std::string Dir;
  DirectoryNames Names;
};

TEST_F(DirectoryNamesTest, TheNamesOfEveryCaseInByteOrder) {
  for (const char* name : {"mybbs.msg", "MYBBS.MSG", "MyBbs.Msg", "other.msg"}) Make(name);
  EXPECT_EQ(Matches(Dir, "MYBBS.msg"), (List{"MYBBS.MSG", "MyBbs.Msg", "mybbs.msg"}));
  EXPECT_EQ(Matches(Dir, "NONE.MSG"), List{});
  // A directory that is not there holds no name.
  EXPECT_EQ(Matches(Dir + "/nowhere", "A"), List{});
  EXPECT_EQ(Matches(Dir + "/other.msg", "A"), List{});
}

// The directory is read at the first lookup only; what the process itself
// adds and removes is kept, what others do is seen once it is cleared.
TEST_F(DirectoryNamesTest, ReadOnceAndKeptAsTheProcessChangesIt) {
  Make("a.msg");
  EXPECT_EQ(Matches(Dir + "/", "A.MSG"), List{"a.msg"});
  Make("b.msg");
  EXPECT_EQ(Matches(Dir, "B.MSG"), List{});
  Names.Added(Dir, "b.msg");
  Names.Added(Dir, "b.msg");
  Names.Removed(Dir + "/", "a.msg");
  EXPECT_EQ(Matches(Dir, "B.MSG"), List{"b.msg"});
  EXPECT_EQ(Matches(Dir, "A.MSG"), List{});
  Make("C.MSG");
  Names.Clear();
  EXPECT_EQ(Matches(Dir, "c.msg"), List{"C.MSG"});
  EXPECT_EQ(Matches(Dir, "a.msg"), List{"a.msg"});
}

// A name known to be absent stays so until the process itself makes it;
// in a directory not read, nothing is known to be absent.
TEST_F(DirectoryNamesTest, ANameKnownAbsentIsThereOnceTheProcessMakesIt) {
  Make("a.msg");
  EXPECT_FALSE(Names.KnownAbsent(Dir, "A.MSG"));
  EXPECT_EQ(Matches(Dir, "A.MSG"), List{"a.msg"});
  EXPECT_FALSE(Names.KnownAbsent(Dir, "A.MSG"));
  EXPECT_TRUE(Names.KnownAbsent(Dir, "B.MSG"));
  EXPECT_TRUE(Names.KnownAbsent(Dir + "/", "B.MSG"));
  Names.Added(Dir, "b.msg");
  EXPECT_FALSE(Names.KnownAbsent(Dir, "B.MSG"));
  Names.Removed(Dir, "b.msg");
  EXPECT_TRUE(Names.KnownAbsent(Dir, "B.MSG"));
  EXPECT_FALSE(Names.KnownAbsent(Dir, "a.msg"));
}

// A directory whose names cannot be read is a failure, never a directory
// without the name: that name may well be there.  Nor is the failure kept:
// once the directory can be read, its names are.
TEST_F(DirectoryNamesTest, ADirectoryThatCannotBeReadIsAFailureTriedAgain) {
  const std::string shut = Dir + "/shut";
  ASSERT_EQ(::mkdir(shut.c_str(), 0700), 0);
  std::ofstream(shut + "/a.msg") << "x";
  ASSERT_EQ(::chmod(shut.c_str(), 0300), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(Dir.c_str(), 0711), 0);
    ASSERT_EQ(::chown(shut.c_str(), 65534, 65534), 0);
  }
  EXPECT_TRUE(WherePermissionsHold([&] {
    List matches{"left from before"};
    if (Names.IgnoringCase(shut, "A.MSG", &matches) != EACCES || !matches.empty()) return false;
    if (::chmod(shut.c_str(), 0700) != 0) return false;
    return Names.IgnoringCase(shut, "A.MSG", &matches) == 0 && matches == List{"a.msg"};
  }));
}

}  // namespace
