#include "platform/Console.h"

#include <gtest/gtest.h>

#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  FakePlatform Fake;
  ScopedPlatform Use{&Fake};
};

TEST_F(ConsoleTest, WritesTextAndLinesAsGiven) {
  ConsoleWrite("MYBBS");
  ConsoleWriteLine(".REP");
  ConsoleWriteLine("");
  EXPECT_EQ(Fake.ConsoleOut, "MYBBS.REP\n\n");
}

TEST_F(ConsoleTest, FailedWriteIsARunTimeErrorWithItsCode) {
  Fake.ConsoleFailure = RtDiskWriteError;
  try {
    ConsoleWriteLine("lost");
    FAIL() << "the failed write went unnoticed";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Code, RtDiskWriteError);
  }
  EXPECT_EQ(Fake.ConsoleOut, "");
}

TEST_F(ConsoleTest, PendingBreakShowsCaretCAndEndsWith255BeforeTheText) {
  Fake.Keys.push_back(KeyStroke{'y', 21});
  Fake.BreakPending = true;
  try {
    ConsoleWriteLine("not shown");
    FAIL() << "the break went unnoticed";
  } catch (const ProgramHalt& h) {
    EXPECT_EQ(h.ExitCode, 255);
  }
  EXPECT_EQ(Fake.ConsoleOut, "^C\n");
  EXPECT_TRUE(Fake.Keys.empty());
}

TEST_F(ConsoleTest, HeldBreaksLetTheTextThroughAndStopNothing) {
  {
    HeldBreaks held;
    Fake.BreakPending = true;
    StopIfBreakPending();
    ConsoleWriteLine("shown");
  }
  EXPECT_EQ(Fake.ConsoleOut, "shown\n");
}

}  // namespace
