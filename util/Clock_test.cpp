#include "util/Clock.h"

#include <gtest/gtest.h>

#include "platform/testing/FakePlatform.h"

namespace {

struct SeparatorGuard {
  ~SeparatorGuard() { DateSeparator = '/'; }
};

}  // namespace

TEST(DateStamp, MonthDayYearWithTheSeparatorOfTheMoment) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  SeparatorGuard guard;
  struct Case { int Year, Month, Day; char Separator; const char* Out; };
  const Case cases[] = {
      {1994, 3, 5, '/', "03/05/94"},
      {1994, 3, 5, '-', "03-05-94"},
      {2000, 1, 1, '/', "01/01/00"},
      {2099, 12, 31, '/', "12/31/99"},
      {1980, 10, 9, '/', "10/09/80"},
  };
  for (const Case& c : cases) {
    fake.Clock = DateTime{c.Year, c.Month, c.Day, 12, 0, 0, 0};
    DateSeparator = c.Separator;
    EXPECT_EQ(DateStamp().Str(), c.Out);
  }
  EXPECT_EQ(DateSeparator, '/');
}

TEST(TimeStamp, HoursAndMinutesDroppingSeconds) {
  struct Case { std::int32_t Seconds; const char* Out; };
  const Case cases[] = {{0, "00:00"},     {59, "00:00"},    {3599, "00:59"},  {3600, "01:00"},
                        {86399, "23:59"}, {90000, "25:00"}, {360000, "100:00"},
                        {36000420, "10000:0"}};  // the minutes cut where the stamp is full
  for (const Case& c : cases) EXPECT_EQ(TimeStamp(c.Seconds).Str(), c.Out) << c.Seconds;
}

TEST(SecondsOfDay, IgnoresHundredths) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.Clock = DateTime{1994, 3, 5, 23, 59, 59, 99};
  EXPECT_EQ(SecondsOfDay(), 86399);
  fake.Clock = DateTime{1994, 3, 5, 0, 0, 0, 0};
  EXPECT_EQ(SecondsOfDay(), 0);
  fake.Clock = DateTime{1994, 3, 5, 14, 7, 9, 50};
  EXPECT_EQ(SecondsOfDay(), 14 * 3600 + 7 * 60 + 9);
}
