#include "util/TextHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(UpperCase, LettersOnlyAndLengthKept) {
  struct Case { std::string In, Out; };
  const Case cases[] = {
      {"", ""},
      {"Sysop 2b", "SYSOP 2B"},
      {"az{`@AZ", "AZ{`@AZ"},
      {"\x80\xe4\xff" "a", "\x80\xe4\xff" "A"},  // bytes from 128 up unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(UpperCase(ShortString<255>(c.In)).Str(), c.Out) << c.In;
  EXPECT_EQ(UpperCase(ShortString<255>(std::string(255, 'q'))).Str(), std::string(255, 'Q'));
}

TEST(IntToText, Digits) {
  struct Case { std::int32_t In; const char* Out; };
  const Case cases[] = {{0, "0"}, {-5, "-5"}, {7, "7"}, {65535, "65535"},
                        {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const Case& c : cases) EXPECT_EQ(IntToText(c.In).Str(), c.Out) << c.In;
}

TEST(Padding, NeverShortensAndFillsToWidth) {
  struct Case { bool Left; std::string In; char Fill; int Width; std::string Out; };
  const Case cases[] = {
      {false, "AB", ' ', 5, "AB   "},
      {false, "ABCDEF", ' ', 3, "ABCDEF"},
      {false, "", ' ', 12, std::string(12, ' ')},
      {false, "x", ' ', 0, "x"},
      {false, "", '.', 255, std::string(255, '.')},
      {true, "7", '0', 2, "07"},
      {true, "123", '0', 2, "123"},
      {true, "", '0', 0, ""},
      {true, "ab", '*', 6, "****ab"},
  };
  for (const Case& c : cases) {
    auto r = c.Left ? PadLeft(ShortString<255>(c.In), c.Fill, static_cast<std::uint8_t>(c.Width))
                    : PadRight(ShortString<255>(c.In), c.Fill, static_cast<std::uint8_t>(c.Width));
    EXPECT_EQ(r.Str(), c.Out) << (c.Left ? "left " : "right ") << c.In << " " << c.Width;
  }
}

TEST(GroupThousands, TwoSeparatorsAtMostThenPadded) {
  struct Case { std::int32_t N; int Width; std::string Out; };
  const Case cases[] = {
      {999, 0, "999"},
      {1000, 0, "1,000"},
      {999999, 0, "999,999"},
      {1000000, 0, "1,000,000"},
      {1000000000, 0, "1000,000,000"},
      {INT32_MAX, 0, "2147,483,647"},
      {-1234, 0, "-1234"},
      {-1000000, 0, "-1000000"},
      {3, 2, " 3"},
      {12345, 8, "  12,345"},
      {1000, 25, std::string(20, ' ') + "1,000"},
      {123456, 3, "123,456"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GroupThousands(c.N, static_cast<std::uint8_t>(c.Width)).Str(), c.Out) << c.N << " " << c.Width;
}

TEST(CharacterCut, UtfEightIsCutBetweenCharactersOtherBytesAtTheLimit) {
  struct Case { const char* Name; std::string Text; std::size_t Limit, Whole, Keep; };
  const Case cases[] = {
      {"short ASCII", "abc", 5, 255, 3},
      {"long ASCII", "abcdef", 5, 255, 5},
      {"character across the limit", "abcd\xC3\xA9", 5, 255, 4},
      {"character up to the limit", "abc\xC3\xA9x", 5, 255, 5},
      {"surrogate is no UTF-8", "abcd\xED\xA0\x80", 5, 255, 5},
      {"above U+10FFFF is no UTF-8", "abcd\xF4\x90\x80\x80", 5, 255, 5},
      {"cut short by the end of a short text", "abcd\xE2\x82", 5, 255, 5},
      {"cut short where the reader stopped", "abcd\xE2\x82", 5, 6, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(CharacterCut(c.Text, c.Limit, c.Whole), c.Keep) << c.Name;
}
