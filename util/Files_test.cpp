#include "util/Files.h"

#include <gtest/gtest.h>

#include "platform/DirSearch.h"
#include "platform/DosFiles.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "util/Shell.h"

namespace {

class HelpersOnFake : public ::testing::Test {
 protected:
  FakePlatform Fake;
  ScopedPlatform Use{&Fake};
};

}  // namespace

TEST_F(HelpersOnFake, FileExistsForEveryKindOfEntry) {
  Fake.AddDirectory("VXPOST");
  Fake.AddFile("PLAIN.TXT", "x");
  Fake.AddFile("HIDDEN.TXT", "x", AttrHidden);
  Fake.AddFile("SYSTEM.TXT", "x", AttrSystem);
  Fake.AddFile("LOCKED.TXT", "x", AttrReadOnly);
  Fake.AddFile("VXPOST\\A.MSG", "x");
  struct Case { const char* Path; bool Exists; std::uint16_t Error; };
  const Case cases[] = {
      {"VXPOST", true, 0},
      {"vxpost", true, 0},
      {"VXPOST\\", false, 2},
      {"PLAIN.TXT", true, 0},
      {"HIDDEN.TXT", true, 0},
      {"SYSTEM.TXT", true, 0},
      {"LOCKED.TXT", true, 0},
      {"VXPOST\\*.MSG", true, 0},
      {"VXPOST\\*.TXT", false, 18},
      {"NONE.TXT", false, 2},
      {"NODIR\\A.MSG", false, 3},
  };
  for (const Case& c : cases) {
    LastDosError = 99;
    EXPECT_EQ(FileExists(c.Path), c.Exists) << c.Path;
    EXPECT_EQ(LastDosError, c.Error) << c.Path;
  }
}

TEST_F(HelpersOnFake, EraseFileReportsButNeverStops) {
  Fake.AddFile("GONE.MSG", "x");
  Fake.AddFile("LOCKED\\KEPT.MSG", "x");
  Fake.MakeDirectoryReadOnly("LOCKED");
  EXPECT_EQ(EraseFile("GONE.MSG"), 0);
  EXPECT_FALSE(Fake.HasFile("GONE.MSG"));
  EXPECT_EQ(EraseFile("GONE.MSG"), 2);
  EXPECT_EQ(EraseFile("LOCKED\\KEPT.MSG"), 5);
  EXPECT_TRUE(Fake.HasFile("LOCKED\\KEPT.MSG"));
  // A failed deletion leaves nothing pending for the next file operation.
  RecordFile f;
  AssignFile(f, "LOCKED\\KEPT.MSG");
  OpenMode = 0;
  EXPECT_NO_THROW(ResetFile(f));
  CloseFile(f);
  OpenMode = 2;
}

TEST_F(HelpersOnFake, EraseFileUsesTheFirst79Characters) {
  std::string path(79, 'A');
  Fake.AddFile(path, "x");
  EXPECT_EQ(EraseFile(path + "TAIL"), 0);
  EXPECT_FALSE(Fake.HasFile(path));
}

TEST_F(HelpersOnFake, RunCommandGoesThroughComspecWithSlashC) {
  ShellHook = [](const ShortString<255>&) {};
  InitShell();
  EXPECT_EQ(ShellHook, &RunCommand);
  Fake.Env["COMSPEC"] = "C:\\VXCMD";
  Fake.OnRun = [](const std::string&, const std::string&) { return 8; };
  ShellHook("PKZIP MYBBS.REP MYBBS.MSG");
  ASSERT_EQ(Fake.Runs.size(), 1u);
  EXPECT_EQ(Fake.Runs[0].Path, "C:\\VXCMD");
  EXPECT_EQ(Fake.Runs[0].Tail, "/C PKZIP MYBBS.REP MYBBS.MSG");
  EXPECT_EQ(LastDosError, 8);
}

TEST_F(HelpersOnFake, RunCommandTailIsCutTo126) {
  Fake.Env["COMSPEC"] = "VXCMD";
  ShortString<255> line(std::string(123, 'x'));
  RunCommand(line);
  ShortString<255> longer(std::string(200, 'y'));
  RunCommand(longer);
  ASSERT_EQ(Fake.Runs.size(), 2u);
  EXPECT_EQ(Fake.Runs[0].Tail, "/C " + std::string(123, 'x'));  // reaches the interpreter whole
  EXPECT_EQ(Fake.Runs[1].Tail, "/C " + std::string(123, 'y'));
  EXPECT_EQ(LastDosError, 0);
}

TEST_F(HelpersOnFake, RunCommandKeepsALongInterpreterPathWhole) {
  std::string path = "/home/someone/" + std::string(100, 'd') + "/bin/vxcmd";
  Fake.Env["COMSPEC"] = path;
  RunCommand("PKZIP A.REP A.MSG");
  ASSERT_EQ(Fake.Runs.size(), 1u);
  EXPECT_EQ(Fake.Runs[0].Path, path);
}

TEST_F(HelpersOnFake, RunCommandWithoutComspecReturnsNormally) {
  RunCommand("PKZIP A.REP A.MSG");
  ASSERT_EQ(Fake.Runs.size(), 1u);
  EXPECT_EQ(Fake.Runs[0].Path, "");
  EXPECT_EQ(LastDosError, 2);
}
