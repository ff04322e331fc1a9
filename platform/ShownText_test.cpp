#include "platform/ShownText.h"

#include <gtest/gtest.h>

#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"

namespace {

// Each text as shown on a console that takes UTF-8 and on one that shows
// bytes as they are.
TEST(ShownText, ControlsAreEscapedAndThePcsCharactersBecomeUtf8WhereTheConsoleTakesIt) {
  struct Case {
    std::string Text, Utf8, Bytes;
  };
  const Case cases[] = {
      {"PLAIN.MSG", "PLAIN.MSG", "PLAIN.MSG"},
      // é; elsewhere, where 0x80 to 0x9F are controls, it is escaped too.
      {"Caf\x82", "Caf\xC3\xA9", "Caf\\x82"},
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xC9\xCD\xBB"},  // a frame's top
      {"\x1B[2J", "\\x1B[2J", "\\x1B[2J"},                                // an escape sequence
      {"a\tb\r\n", "a\\x09b\\x0D\\x0A", "a\\x09b\\x0D\\x0A"},
      {std::string("\0\x7F", 2), "\\x00\\x7F", "\\x00\\x7F"},
      // 0x9B is a CSI on a terminal of an 8-bit character set; for the PC it is a cent sign.
      {"\x9B" "1m", "\xC2\xA2" "1m", "\\x9B1m"},
      {"\xE1\xFF", "\xC3\x9F\xC2\xA0", "\xE1\xFF"},
      // A door that writes UTF-8: shown as written, its controls escaped,
      // C1 controls in their UTF-8 form among them.
      {"Caf\xC3\xA9\x1B", "Caf\xC3\xA9\\x1B", "Caf\xC3\xA9\\x1B"},
      {"\xC2\x9B" "1m", "\\xC2\\x9B" "1m", "\xC2\\x9B" "1m"},
  };
  FakePlatform fake;
  ScopedPlatform use(&fake);
  for (const Case& c : cases) {
    fake.Utf8 = true;
    EXPECT_EQ(ShownText(c.Text), c.Utf8) << c.Text;
    fake.Utf8 = false;
    EXPECT_EQ(ShownText(c.Text), c.Bytes) << c.Text;
  }
}

TEST(ShownText, AnArgumentKeepsItsCharactersAndLosesOnlyItsControls) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.Utf8 = true;
  EXPECT_EQ(ShownArgument("CAF\xC3\x89 \x1B"), "CAF\xC3\x89 \\x1B");
  fake.Utf8 = false;
  EXPECT_EQ(ShownArgument("CAF\xC9\x9B"), "CAF\xC9\\x9B");
}

TEST(ShownText, WidthIsCountedInCharacters) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.Utf8 = true;
  EXPECT_EQ(ShownWidth(ShownText("Caf\x82 \xC9\xCD\xBB")), 8u);
  EXPECT_EQ(ShownWidth(ShownText("\x1B")), 4u);
  fake.Utf8 = false;
  EXPECT_EQ(ShownWidth(ShownText("Stra\xE1" "e")), 6u);
}

}  // namespace

namespace {

TEST(ShownText, TheRunTimeErrorLineShowsItsFileSo) {
  FakePlatform fake;
  ScopedPlatform use(&fake);
  fake.Utf8 = true;
  const RunTimeError e{5, CodeLocation{0x1234, 0x56}, "VXPOST\\CAF\x82\x1B[2J.MSG"};
  EXPECT_EQ(RunTimeErrorMessage(e), "vxpack: VXPOST/CAF\xC3\xA9\\x1B[2J.MSG: permission denied\n"
                                    "Runtime error 005 at 1234:0056.\n");
}

}  // namespace
