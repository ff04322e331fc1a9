#include "platform/terminal/KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

constexpr std::uint8_t Ctrl = ShiftCtrl, Alt = ShiftAlt, Shift = ShiftLeftShift;

TEST(KeyDecoder, OneKeyPerInput) {
  struct Case {
    const char* Name;
    std::string In;
    std::size_t Consumed;
    std::uint8_t Char, Scan, Shift;
  };
  const Case cases[] = {
      {"a", "a", 1, 'a', 30, 0},
      {"A", "A", 1, 'A', 30, Shift},
      {"digit", "7", 1, '7', 8, 0},
      {"space", " ", 1, ' ', 57, 0},
      {"question mark", "?", 1, '?', 53, Shift},
      {"Enter", "\r", 1, 13, 28, 0},
      {"Tab", "\t", 1, 9, 15, 0},
      {"Backspace DEL", "\x7f", 1, 8, 14, 0},
      {"Backspace BS", "\x08", 1, 8, 14, 0},
      {"Ctrl+A", "\x01", 1, 1, 30, Ctrl},
      {"Ctrl+Z", "\x1a", 1, 26, 44, Ctrl},
      {"Ctrl+J", "\n", 1, 10, 36, Ctrl},
      {"Ctrl+2", std::string(1, '\0'), 1, 0, 3, Ctrl},
      {"Esc before more keys", "\x1b\x1b", 1, 27, 1, 0},
      {"Alt+A", "\x1b" "a", 2, 0, 30, Alt},
      {"Alt+Ctrl+A", "\x1b\x01", 2, 0, 30, Ctrl | Alt},
      {"Alt+1", "\x1b" "1", 2, 0, 120, Alt},
      {"F1 ESC O P", "\x1bOP", 3, 0, 59, 0},
      {"F4 ESC O S", "\x1bOS", 3, 0, 62, 0},
      {"F1 ESC [ 11 ~", "\x1b[11~", 5, 0, 59, 0},
      {"F5 ESC [ 15 ~", "\x1b[15~", 5, 0, 63, 0},
      {"F10 ESC [ 21 ~", "\x1b[21~", 5, 0, 68, 0},
      {"F1 Linux console", "\x1b[[A", 4, 0, 59, 0},
      {"Shift+F1", "\x1b[1;2P", 6, 0, 84, Shift},
      {"Ctrl+F10", "\x1b[21;5~", 7, 0, 103, Ctrl},
      {"Up ESC [ A", "\x1b[A", 3, 0, 72, 0},
      {"Up ESC O A", "\x1bOA", 3, 0, 72, 0},
      {"Down", "\x1b[B", 3, 0, 80, 0},
      {"Left", "\x1bOD", 3, 0, 75, 0},
      {"Right", "\x1b[C", 3, 0, 77, 0},
      {"Ctrl+Right", "\x1b[1;5C", 6, 0, 116, Ctrl},
      {"Alt+Up", "\x1b[1;3A", 6, 0, 152, Alt},
      {"Home ESC [ H", "\x1b[H", 3, 0, 71, 0},
      {"Home ESC O H", "\x1bOH", 3, 0, 71, 0},
      {"Home ESC [ 1 ~", "\x1b[1~", 4, 0, 71, 0},
      {"Home ESC [ 7 ~", "\x1b[7~", 4, 0, 71, 0},
      {"End ESC [ F", "\x1b[F", 3, 0, 79, 0},
      {"End ESC O F", "\x1bOF", 3, 0, 79, 0},
      {"End ESC [ 4 ~", "\x1b[4~", 4, 0, 79, 0},
      {"End ESC [ 8 ~", "\x1b[8~", 4, 0, 79, 0},
      {"Ins", "\x1b[2~", 4, 0, 82, 0},
      {"Del", "\x1b[3~", 4, 0, 83, 0},
      {"PgUp", "\x1b[5~", 4, 0, 73, 0},
      {"PgDn", "\x1b[6~", 4, 0, 81, 0},
      {"Shift+Tab", "\x1b[Z", 3, 0, 15, Shift},
      {"keypad Enter", "\x1bOM", 3, 13, 28, 0},
      {"keypad 5", "\x1bOu", 3, '5', 6, 0},
      {"only the first key is taken", "ab", 1, 'a', 30, 0},
      {"e acute in UTF-8", "\xc3\xa9", 2, 0x82, 0, 0},
      {"double line in UTF-8", "═", 3, 0xCD, 0, 0},
  };
  for (const Case& c : cases) {
    const DecodedKey k = DecodeKey(Bytes(c.In), true, false);
    EXPECT_TRUE(k.HasKey) << c.Name;
    EXPECT_EQ(k.Consumed, c.Consumed) << c.Name;
    EXPECT_EQ(k.Key.Char, c.Char) << c.Name;
    EXPECT_EQ(k.Key.Scan, c.Scan) << c.Name;
    EXPECT_EQ(k.Shift, c.Shift) << c.Name;
  }
}

TEST(KeyDecoder, SequencesCutShort) {
  struct Case {
    const char* Name;
    std::string In;
    // Once no more bytes come: consumed, whether a key, its char and scan.
    std::size_t Consumed;
    bool HasKey;
    std::uint8_t Char, Scan, Shift;
  };
  const Case cases[] = {
      {"lone Esc", "\x1b", 1, true, 27, 1, 0},
      {"Alt+[", "\x1b[", 2, true, 0, 26, Alt},
      {"Alt+O", "\x1bO", 2, true, 0, 24, Alt | Shift},
      {"half a parameter sequence", "\x1b[1;5", 5, false, 0, 0, 0},
      {"half a UTF-8 character", "\xe2\x95", 2, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // While more may come, nothing is taken.
    EXPECT_EQ(DecodeKey(Bytes(c.In), true, false).Consumed, 0u) << c.Name;
    const DecodedKey k = DecodeKey(Bytes(c.In), true, true);
    EXPECT_EQ(k.Consumed, c.Consumed) << c.Name;
    EXPECT_EQ(k.HasKey, c.HasKey) << c.Name;
    if (!c.HasKey) continue;
    EXPECT_EQ(k.Key.Char, c.Char) << c.Name;
    EXPECT_EQ(k.Key.Scan, c.Scan) << c.Name;
    EXPECT_EQ(k.Shift, c.Shift) << c.Name;
  }
  EXPECT_EQ(DecodeKey({}, true, true).Consumed, 0u);
}

TEST(KeyDecoder, InputThatIsNoKey) {
  struct Case {
    const char* Name;
    std::string In;
    std::size_t Consumed;
  };
  const Case cases[] = {
      {"unknown final", "\x1b[5z", 4},
      {"unknown tilde number", "\x1b[99~", 5},
      {"private parameters", "\x1b[<0;10;5M", 10},
      {"focus report", "\x1b[I", 3},
      {"stray continuation byte", "\x80", 1},
      {"character the PC lacks", "\xe2\x82\xac", 3},
  };
  for (const Case& c : cases) {
    const DecodedKey k = DecodeKey(Bytes(c.In), true, false);
    EXPECT_FALSE(k.HasKey) << c.Name;
    EXPECT_EQ(k.Consumed, c.Consumed) << c.Name;
  }
}

TEST(KeyDecoder, StreamOfKeys) {
  const std::string in = "x\x1b[A\x1bOP\r\x1b";
  std::vector<std::pair<int, int>> keys;
  std::span<const std::uint8_t> rest = Bytes(in);
  while (!rest.empty()) {
    const DecodedKey k = DecodeKey(rest, true, true);
    ASSERT_GT(k.Consumed, 0u);
    if (k.HasKey) keys.emplace_back(k.Key.Char, k.Key.Scan);
    rest = rest.subspan(k.Consumed);
  }
  const std::vector<std::pair<int, int>> want = {{'x', 45}, {0, 72}, {0, 59}, {13, 28}, {27, 1}};
  EXPECT_EQ(keys, want);
}

TEST(KeyDecoder, BytesBeyondAsciiWithoutUtf8AreLatin1) {
  const DecodedKey k = DecodeKey(Bytes("\xe9"), false, false);  // é
  EXPECT_TRUE(k.HasKey);
  EXPECT_EQ(k.Consumed, 1u);
  EXPECT_EQ(k.Key.Char, 0x82);
}

}  // namespace
