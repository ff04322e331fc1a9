#include "common/IgnoringCase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SameIgnoringCase, FoldsTheAsciiLettersAlone) {
  struct Case {
    std::string A, B;
    bool Same;
  };
  const Case cases[] = {
      {"", "", true},
      {"Reply001.msg", "REPLY001.MSG", true},
      {"REPLY001.MSG", "REPLY001.MS", false},
      {"A", "B", false},
      // '@' and '`' sit just below 'A' and 'a', and '[' and '{' just above 'Z' and 'z':
      // they are not letters.
      {"@[", "`{", false},
      {"\xe4", "\xc4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.A + " / " + c.B);
    EXPECT_EQ(SameIgnoringCase(c.A, c.B), c.Same);
    EXPECT_EQ(SameIgnoringCase(c.B, c.A), c.Same);
  }
}

}  // namespace
