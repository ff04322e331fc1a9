#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/testing/RunChild.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct VxcmdTest : testing::Test {
  TempDir Root;
  std::string Work = Root / "work", Path1 = Root / "path1", Path2 = Root / "path2", Own = Root / "own";
  std::string Record = Root / "record";

  void SetUp() override {
    for (const auto& dir : {Work, Path1, Path2, Own}) fs::create_directory(dir);
    // A copy with a directory of its own, where it looks first.
    fs::copy_file(BuiltProgram("vxcmd"), Own + "/vxcmd");
  }

  // Puts the recording program into a directory under a name.
  std::string Install(const std::string& dir, const std::string& name) {
    std::string path = dir + "/" + name;
    fs::copy_file(BuiltProgram("vx_argv_recorder"), path, fs::copy_options::overwrite_existing);
    return fs::canonical(path);
  }

  ChildOutcome Vxcmd(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {},
                     bool asNobody = false) {
    fs::remove(Record);
    args.insert(args.begin(), Own + "/vxcmd");
    env.emplace("PATH", Path1 + ":" + Path2);
    env["VX_RECORD"] = Record;
    ChildRun run{args, Work, env};
    run.AsNobody = asNobody;
    return RunChild(run);
  }

  // The program's path and its argv, as the recording program wrote them.
  std::vector<std::string> Recorded() {
    std::istringstream in(ReadFile(Record));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(VxcmdTest, FindsAProgramWithoutRegardToCaseOrProgramEnding) {
  struct Case {
    const char* Word;
    const char* OnDisk;
  };
  for (const Case& c : {Case{"PKZIP", "pkzip"}, Case{"pkzip", "PKZIP"}, Case{"PKZIP.EXE", "pkzip"},
                        Case{"Tool.Com", "tool"}, Case{"Tool", "TOOL.EXE"}, Case{"run.bat", "RUN.BAT"},
                        Case{"Mixed", "mIXED.com"}}) {
    SCOPED_TRACE(c.Word);
    std::string program = Install(Path1, c.OnDisk);
    ChildOutcome run = Vxcmd({"/C", std::string(c.Word) + " MYBBS.REP MYBBS.MSG"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Recorded(), (std::vector<std::string>{program, c.Word, "MYBBS.REP", "MYBBS.MSG"}));
    fs::remove(program);
  }
}

TEST_F(VxcmdTest, PassesTheWordsLiterallyWithoutAShell) {
  std::string program = Install(Path1, "prog");
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Words;
  };
  const Case cases[] = {
      {{"/C", "prog", "a", "b"}, {"prog", "a", "b"}},
      {{"/C prog  a\tb "}, {"prog", "a", "b"}},
      {{"  /c", "prog\x01x"}, {"prog", "x"}},
      {{"/Cprog", "a"}, {"prog", "a"}},
      {{"/C", "prog", ";rm", "-rf", "$(x)", "`id`", "*", ">out", "a|b", "'q'", "\"q\"", "%PATH%", "$HOME"},
       {"prog", ";rm", "-rf", "$(x)", "`id`", "*", ">out", "a|b", "'q'", "\"q\"", "%PATH%", "$HOME"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    ChildOutcome run = Vxcmd(c.Args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), c.Words.begin(), c.Words.end());
    EXPECT_EQ(Recorded(), expected);
  }
  EXPECT_FALSE(PathExists(Work + "/out"));
}

TEST_F(VxcmdTest, EndsWithTheProgramsExitCodeOr128PlusItsSignal) {
  Install(Path1, "prog");
  EXPECT_EQ(Vxcmd({"/C", "prog"}, {{"VX_EXIT", "7"}}).Status, 7);
  EXPECT_EQ(Vxcmd({"/C", "prog"}, {{"VX_EXIT", "0"}}).Status, 0);
  EXPECT_EQ(Vxcmd({"/C", "prog"}, {{"VX_SIGNAL", "15"}}).Status, 128 + 15);
}

TEST_F(VxcmdTest, AnUnknownProgramIsABadCommand) {
  WriteFile(Path1 + "/plain", "not a program");
  ::chmod((Path1 + "/plain").c_str(), 0644);
  fs::create_directory(Path1 + "/folder");
  ::chmod((Path1 + "/folder").c_str(), 0755);
  for (const char* word : {"NOSUCHPROG", "plain", "folder", "sub/NOSUCHPROG"}) {
    SCOPED_TRACE(word);
    ChildOutcome run = Vxcmd({"/C", word, "x"});
    EXPECT_EQ(run.Status, 127);
    EXPECT_EQ(run.Err, "Bad command or file name\n");
  }
}

TEST_F(VxcmdTest, AProgramTheSystemCannotStartIsNotHandedToAShell) {
  WriteFile(Path1 + "/script", "echo ran > ran\n");
  ::chmod((Path1 + "/script").c_str(), 0755);
  ChildOutcome run = Vxcmd({"/C", "SCRIPT"});
  EXPECT_EQ(run.Status, 126);
  EXPECT_EQ(run.Err, "vxcmd: SCRIPT: Exec format error\n");
  EXPECT_FALSE(PathExists(Work + "/ran"));
}

// The door directory, where vxcmd runs, can be written by the door and its
// users: a program there, or in a directory PATH names relative to it,
// never runs.
TEST_F(VxcmdTest, SearchesItsOwnDirectoryThenPathButNeverTheCurrentOne) {
  fs::create_directory(Work + "/rel");
  Install(Work, "prog");
  Install(Work + "/rel", "prog");
  std::string inPath2 = Install(Path2, "prog");
  std::string inPath1 = Install(Path1, "Prog");
  std::string inOwn = Install(Own, "PROG");
  const std::map<std::string, std::optional<std::string>> env = {{"PATH", ":.:rel::" + Path1 + ":" + Path2 + ":"}};
  for (const std::string& expected : {inOwn, inPath1, inPath2}) {
    ChildOutcome run = Vxcmd({"/C", "PROG"}, env);
    EXPECT_EQ(run.Status, 0) << run.Err;
    ASSERT_FALSE(Recorded().empty());
    EXPECT_EQ(Recorded()[0], expected);
    fs::remove(expected);
  }
  EXPECT_EQ(Vxcmd({"/C", "PROG"}, env).Status, 127);
}

// A directory whose names cannot be read may hold the program under
// another case: the search stops there and says so, rather than run a
// program of that name from a directory further on.
TEST_F(VxcmdTest, ADirectoryWhoseNamesCannotBeReadStopsTheSearch) {
  Install(Path1, "prog");
  Install(Path2, "PROG");
  ::chmod(Path1.c_str(), 0311);
  ChildOutcome run = Vxcmd({"/C", "PROG"}, {}, true);
  EXPECT_EQ(run.Status, 127);
  EXPECT_EQ(run.Err, "vxcmd: PROG: cannot look for it in " + Path1 + ": Permission denied\n");
  EXPECT_FALSE(PathExists(Record));
}

TEST_F(VxcmdTest, AWordWithADirectoryIsLookedForThereOnly) {
  fs::create_directory(Work + "/sub");
  std::string program = Install(Work + "/sub", "prog");
  Install(Path1, "other");
  ChildOutcome run = Vxcmd({"/C", "sub\\PROG.EXE", "x"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Recorded(), (std::vector<std::string>{program, "sub\\PROG.EXE", "x"}));
  EXPECT_EQ(Vxcmd({"/C", "sub/other"}).Status, 127);
}

TEST_F(VxcmdTest, WithoutSlashCItGivesUsageAndAnEmptyLineDoesNothing) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"prog"}, {"/K", "prog"}, {"/"}}) {
    ChildOutcome run = Vxcmd(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("usage: vxcmd /C"), std::string::npos);
  }
  for (const auto& args : std::vector<std::vector<std::string>>{{"/C"}, {"/c", "  \t"}}) {
    ChildOutcome run = Vxcmd(args);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
  }
}

}  // namespace
