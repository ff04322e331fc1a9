#include "timing/TickTimer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/FakePlatform.h"

namespace {

class TickTimerTest : public ::testing::Test {
 protected:
  FakePlatform Fake;
  ScopedPlatform Installed{&Fake};
};

TEST(TickConversion, ProductFirstThenTruncatingDivision) {
  struct Case { std::int32_t Seconds, Ticks; };
  const Case toTicks[] = {{0, 0}, {1, 18}, {2, 36}, {3, 54}, {5, 91}, {86400, 1573043}, {1282079, 23342199},
                          {-1, -18}};
  for (const Case& c : toTicks) EXPECT_EQ(SecondsToTicks(c.Seconds), c.Ticks) << c.Seconds << " s";

  const Case toSeconds[] = {{0, 0}, {0, 9}, {1, 10}, {1, 18}, {1, 27}, {2, 28}, {3, 54}, {3, 63}};
  for (const Case& c : toSeconds) EXPECT_EQ(TicksToSeconds(c.Ticks), c.Seconds) << c.Ticks << " ticks";

  // The product's low 32 bits come out negative here.
  EXPECT_LT(SecondsToTicks(1282080), 0);
}

TEST_F(TickTimerTest, ThreeSecondCountdownChangesAtTheRoundedSecondBoundaries) {
  Fake.Ticks = 1000;
  TickTimer timer;
  StartTimer(timer, 3);
  EXPECT_EQ(timer.StartTick, 1000);
  EXPECT_EQ(timer.EndTick, 1054);
  for (std::uint32_t elapsed = 0; elapsed <= 60; ++elapsed) {
    Fake.Ticks = 1000 + elapsed;
    const std::int32_t expected = elapsed <= 8 ? 3 : elapsed <= 26 ? 2 : elapsed <= 44 ? 1 : 0;
    EXPECT_EQ(RemainingSeconds(timer), expected) << "after " << elapsed << " ticks";
  }
  Fake.Ticks = 1054;
  EXPECT_EQ(RemainingTicks(timer), 0);
}

TEST_F(TickTimerTest, RemainingTicksInTheCasesThatMatter) {
  struct Case {
    const char* Name;
    std::uint32_t Start;
    std::int32_t Seconds;  // the timer's duration, in seconds unless Ticks is set
    bool InTicks;
    std::uint32_t Now;
    std::int32_t Left;
  };
  const Case cases[] = {
      {"a day is the longest timer", 0, 86400, false, 0, TicksPerDay},
      {"a longer tick count is cut to a day", 500, TicksPerDay + 7, true, 500, TicksPerDay},
      {"past midnight", 1573000, 100, true, 10, 50},
      {"read after the end", 100, 3, false, 200, 0},
      {"negative duration", 100, -5, false, 100, 0},
      {"overflowing product", 100, 1282080, false, 100, 0},
      {"largest duration that converts", 100, 1282079, false, 100, TicksPerDay},
      {"still running", 100, 10, true, 104, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fake.Ticks = c.Start;
    TickTimer timer;
    if (c.InTicks)
      StartTimerTicks(timer, c.Seconds);
    else
      StartTimer(timer, c.Seconds);
    Fake.Ticks = c.Now;
    EXPECT_EQ(RemainingTicks(timer), c.Left);
    EXPECT_EQ(RemainingSeconds(timer), TicksToSeconds(c.Left));
  }
}

TEST_F(TickTimerTest, EndIsNotWrappedAtMidnight) {
  Fake.Ticks = 1573000;
  TickTimer timer;
  StartTimerTicks(timer, 100);
  EXPECT_EQ(timer.EndTick, 1573100);
}

}  // namespace
