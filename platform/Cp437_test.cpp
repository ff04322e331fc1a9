#include "platform/Cp437.h"

#include <gtest/gtest.h>

namespace {

std::string Utf8Of(std::uint8_t code) {
  std::string s;
  AppendUtf8(s, Cp437ToUnicode(code));
  return s;
}

TEST(Cp437, FrameAndOtherCharactersAsUtf8) {
  struct Case {
    std::uint8_t Code;
    const char* Utf8;
  };
  const Case cases[] = {
      {0xD5, "╒"}, {0xCD, "═"}, {0xB8, "╕"}, {0xB3, "│"}, {0xD4, "╘"}, {0xBE, "╛"},
      {0xC4, "─"}, {0xDB, "█"}, {0xB0, "░"}, {0x82, "é"}, {0xE1, "ß"}, {0x9C, "£"},
      {0x01, "☺"}, {0x7F, "⌂"}, {0xFF, "\u00A0"}, {'A', "A"}, {0x00, " "},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Of(c.Code), c.Utf8) << "code " << int(c.Code);
}

TEST(Cp437, EveryCodeButBlankComesBackFromItsCharacter) {
  for (int code = 1; code < 256; ++code) {
    const auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_FALSE(UnicodeToCp437(U'€').has_value());
}

TEST(Cp437, LineDrawingAndAsciiStandIns) {
  struct Case {
    std::uint8_t Code;
    char Acs, Ascii;
  };
  const Case cases[] = {
      {0xD5, 'l', '+'}, {0xCD, 'q', '='}, {0xB8, 'k', '+'}, {0xB3, 'x', '|'}, {0xD4, 'm', '+'},
      {0xBE, 'j', '+'}, {0xC4, 'q', '-'}, {0xC5, 'n', '+'}, {0xB1, 'a', '#'}, {'Z', 0, 'Z'},
      {0x82, 0, '?'},   {0x00, 0, ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToAcs(c.Code), c.Acs) << "code " << int(c.Code);
    EXPECT_EQ(Cp437ToAscii(c.Code), c.Ascii) << "code " << int(c.Code);
  }
}

TEST(Cp437, Utf8Encoding) {
  std::string s;
  for (char32_t c : {U'A', U'é', U'═', U'😀'}) AppendUtf8(s, c);
  EXPECT_EQ(s, "Aé═😀");
}

}  // namespace
