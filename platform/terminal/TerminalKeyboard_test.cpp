#include "platform/terminal/TerminalKeyboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing/Pty.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Term.Slave < 0) GTEST_SKIP() << "no pseudo-terminal to be had";
  }
  Pty Term{25, 80};
};

TEST_F(KeyboardTest, RawModeKeepsBreaksAndIsUndoneExactly) {
  termios before{};
  ASSERT_EQ(tcgetattr(Term.Slave, &before), 0);
  TerminalKeyboard kb(Term.Slave, true);
  kb.EnterRaw();
  ASSERT_TRUE(kb.Raw());
  termios raw{};
  tcgetattr(Term.Slave, &raw);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u) << "Ctrl-C still interrupts";
  EXPECT_EQ(raw.c_iflag & ICRNL, 0u) << "Enter comes as CR";
  kb.LeaveRaw();
  kb.LeaveRaw();
  termios after{};
  tcgetattr(Term.Slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
}

TEST_F(KeyboardTest, KeysComeInOrderAndALoneEscStandsAlone) {
  TerminalKeyboard kb(Term.Slave, true);
  kb.EnterRaw();
  Term.Type("a\x1b[A\x01\x1b");
  std::vector<std::pair<int, int>> keys;
  std::vector<int> shifts;
  while (auto k = kb.Peek(100)) {
    keys.emplace_back(k->Key.Char, k->Key.Scan);
    shifts.push_back(k->Shift);
    kb.Drop();
  }
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{'a', 30}, {0, 72}, {1, 30}, {27, 1}}));
  EXPECT_EQ(shifts, (std::vector<int>{0, 0, ShiftCtrl, 0}));
  kb.LeaveRaw();
}

TEST_F(KeyboardTest, NoKeysAreTakenOutsideRawModeAndFlushDropsThem) {
  TerminalKeyboard kb(Term.Slave, true);
  Term.Type("q\r");
  EXPECT_FALSE(kb.Peek(20).has_value()) << "the terminal's input is not ours";
  kb.EnterRaw();
  Term.Type("xyz");
  ASSERT_TRUE(kb.Peek(100).has_value());
  kb.Flush();
  EXPECT_FALSE(kb.Peek(20).has_value());
  kb.LeaveRaw();
}

TEST_F(KeyboardTest, AHungUpTerminalEndsTheWait) {
  TerminalKeyboard kb(Term.Slave, true);
  kb.EnterRaw();
  close(Term.Master);
  Term.Master = -1;
  EXPECT_FALSE(kb.Peek(1000).has_value());
  EXPECT_FALSE(kb.Alive());
}

}  // namespace
