#include <gtest/gtest.h>

#include <string>

#include "platform/DosErrors.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/testing/TempDir.h"

// The directory of a file just created is flushed wherever the file is;
// a path whose directory is not there is refused like any other.
TEST(PosixDirectorySync, FlushesTheDirectoryThatHoldsTheFile) {
  TempDir dir{TempDir::Enter};
  PosixPlatform host(0, nullptr);
  MakeDirectory("VXPOST");
  WriteFile("MYBBS.MSG", "x");
  WriteFile("VXPOST/A.MSG", "x");
  struct Case {
    std::string Path;
    int Answer;
  } cases[] = {
      {"MYBBS.MSG", DosOk},
      {"vxpost\\a.msg", DosOk},
      {"VXPOST\\NEW.MSG", DosOk},  // not there yet: its directory is
      {dir.Path + "/MYBBS.MSG", DosOk},
      {"NOWHERE\\A.MSG", DosPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(host.SyncDirectoryOf(c.Path), c.Answer) << c.Path;
}
