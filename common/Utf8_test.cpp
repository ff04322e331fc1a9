#include "common/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// ASCII is passed over in steps of thirty-two and of eight bytes: a byte
// that is not ASCII must be seen wherever it falls against those steps.
TEST(Utf8Test, AByteThatBeginsNoCharacterIsFoundAtEveryPlace) {
  for (std::size_t at = 0; at < 70; ++at) {
    std::string text(70, 'a');
    text[at] = '\xFF';
    EXPECT_EQ(AsciiPrefixLength(text), at);
    EXPECT_FALSE(IsValidUtf8(text)) << "0xFF at " << at;
    text.replace(at, 1, "\xC3\xA9");  // é
    EXPECT_TRUE(IsValidUtf8(text)) << "a two-byte character at " << at;
    text.resize(at + 1);  // the character cut after its first byte
    EXPECT_FALSE(IsValidUtf8(text)) << "a character cut short at " << at;
  }
}

TEST(Utf8Test, SequencesAreCheckedAsTheStandardSays) {
  struct Case {
    const char* Text;
    bool Valid;
  } cases[] = {
      {"", true},
      {"plain text, longer than eight bytes", true},
      {"\xE2\x82\xAC and \xF0\x9F\x98\x80", true},  // a euro sign and an emoji
      {"\xC0\x80", false},                           // an overlong form
      {"\xED\xA0\x80", false},                       // a surrogate
      {"\xF4\x90\x80\x80", false},                   // past U+10FFFF
      {"abcdefgh\x80", false},                       // a lone continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.Text), c.Valid) << c.Text;
}

}  // namespace
