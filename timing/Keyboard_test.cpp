#include "timing/Keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/FakePlatform.h"

namespace {

TEST(ReadKeyCode, AddsScanCodeNoCharacterAndShiftWeights) {
  struct Case { const char* Name; std::uint8_t Char, Scan, Shift; std::uint16_t Code; };
  const Case cases[] = {
      {"Esc", 27, 1, 0, 1},
      {"a", 'a', 30, 0, 30},
      {"Ctrl+A", 1, 30, ShiftCtrl, 542},
      {"Alt+A", 0, 30, ShiftAlt, 798},
      {"F10", 0, 68, 0, 324},
      {"Ctrl+Alt with a character", 'x', 45, ShiftCtrl | ShiftAlt, 45 + 1024},
      {"Ctrl-Break while Ctrl is held", 0, 0, ShiftCtrl, 768},
      {"Shift and locks do not count", 'A', 30, 0x01 | 0x02 | 0x40 | 0x20 | 0x10, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakePlatform pc;
    ScopedPlatform installed(&pc);
    pc.Keys.push_back(KeyStroke{c.Char, c.Scan});
    pc.Shift = c.Shift;
    EXPECT_EQ(ReadKeyCode(), c.Code);
    EXPECT_TRUE(pc.Keys.empty());
  }
}

TEST(ReadKeyCode, AWaitingKeyIsTakenAtOnceAndOnlyThatKey) {
  FakePlatform pc;
  ScopedPlatform installed(&pc);
  pc.Keys = {KeyStroke{27, 1}, KeyStroke{'a', 30}};
  EXPECT_EQ(ReadKeyCode(), 1);
  ASSERT_EQ(pc.Keys.size(), 1u);
  EXPECT_TRUE(pc.Events.empty());  // nothing to wait for, so nothing presented
}

// No key for the first few tests; the shift state is read once the key is
// there, before it is taken.
class LateKey : public FakePlatform {
 public:
  std::optional<KeyStroke> KeyWaiting() override {
    if (++Polls == 3) {
      Keys.push_back(KeyStroke{0, 59});
      Shift = ShiftAlt;
    }
    return FakePlatform::KeyWaiting();
  }
  int Polls = 0;
};

TEST(ReadKeyCode, WaitsForAKeyAndUsesTheShiftStateOfTheMomentOfReading) {
  LateKey pc;
  ScopedPlatform installed(&pc);
  EXPECT_EQ(ReadKeyCode(), 59 + 256 + 512);
  EXPECT_EQ(pc.Polls, 3);
  EXPECT_EQ(pc.Events, std::vector<std::string>{"present"});
}

}  // namespace
