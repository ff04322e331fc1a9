#include "common/Words.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitWords, SplitsAtRunsOfBytesUpTo32Only) {
  struct Case {
    std::string Line;
    std::vector<std::string> Words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\r\n", {}},
      {"DEMO", {"DEMO"}},
      {"  a  b ", {"a", "b"}},
      {std::string("a\0b", 3), {"a", "b"}},
      {"a\x1f" "b\x20" "c", {"a", "b", "c"}},
      // Bytes above 127 are part of a word, whatever the sign of char.
      {"\x80\xff \xe4", {"\x80\xff", "\xe4"}},
      {"\"a b\"", {"\"a", "b\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(SplitWords(c.Line), c.Words);
  }
}

}  // namespace
