#include "common/DirectoryNames.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class DirectoryNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vx-names.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Make(const std::string& name) { std::ofstream(Dir + "/" + name) << "x"; }

  std::string Dir;
  DirectoryNames Names;
};

using List = std::vector<std::string>;

TEST_F(DirectoryNamesTest, TheNamesOfEveryCaseInByteOrder) {
  for (const char* name : {"mybbs.msg", "MYBBS.MSG", "MyBbs.Msg", "other.msg"}) Make(name);
  EXPECT_EQ(Names.IgnoringCase(Dir, "MYBBS.msg"), (List{"MYBBS.MSG", "MyBbs.Msg", "mybbs.msg"}));
  EXPECT_EQ(Names.IgnoringCase(Dir, "NONE.MSG"), List{});
  EXPECT_EQ(Names.IgnoringCase(Dir + "/nowhere", "A"), List{});
}

// The directory is read at the first lookup only; what the process itself
// adds and removes is kept, what others do is seen once it is cleared.
TEST_F(DirectoryNamesTest, ReadOnceAndKeptAsTheProcessChangesIt) {
  Make("a.msg");
  EXPECT_EQ(Names.IgnoringCase(Dir + "/", "A.MSG"), List{"a.msg"});
  Make("b.msg");
  EXPECT_EQ(Names.IgnoringCase(Dir, "B.MSG"), List{});
  Names.Added(Dir, "b.msg");
  Names.Added(Dir, "b.msg");
  Names.Removed(Dir + "/", "a.msg");
  EXPECT_EQ(Names.IgnoringCase(Dir, "B.MSG"), List{"b.msg"});
  EXPECT_EQ(Names.IgnoringCase(Dir, "A.MSG"), List{});
  Make("C.MSG");
  Names.Clear();
  EXPECT_EQ(Names.IgnoringCase(Dir, "c.msg"), List{"C.MSG"});
  EXPECT_EQ(Names.IgnoringCase(Dir, "a.msg"), List{"a.msg"});
}

}  // namespace
