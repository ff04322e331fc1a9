#include "platform/ShortString.h"

#include <gtest/gtest.h>

TEST(ShortString, KeepsOnlyTheFirstNCharacters) {
  ShortString<5> s("abcdefgh");
  EXPECT_EQ(s.View(), "abcde");
  s = "xy";
  EXPECT_EQ(s.View(), "xy");
  // The positions beyond the new length keep what they held.
  EXPECT_EQ(std::string(s.Chars, 5), "xycde");
  s += "1234";
  EXPECT_EQ(s.View(), "xy123");
  ShortString<3> t(s);
  EXPECT_EQ(t.View(), "xy1");
  EXPECT_TRUE(ShortString<4>().Empty());
}
