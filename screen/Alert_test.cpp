#include "screen/Alert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"
#include "screen/TextScreen.h"
#include "screen/Windows.h"
#include "timing/Delay.h"

namespace {

using ScreenBytes = std::array<std::uint8_t, 4000>;

std::size_t At(int column, int row) { return static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2); }

void Put(ScreenBytes& s, int column, int row, std::uint8_t ch, std::uint8_t attr) {
  s[At(column, row)] = ch;
  s[At(column, row) + 1] = attr;
}

void Shade(ScreenBytes& s, int column, int row) { s[At(column, row) + 1] = 0x08; }

// What the screen must show while the countdown stands at `digit`, drawn
// from the box's columns alone.
ScreenBytes ExpectedAlert(const ScreenBytes& before, const std::string& text, int left, int right, int textColumn,
                          bool shadow, char digit) {
  ScreenBytes s = before;
  for (int row = 12; row <= 14; ++row)
    for (int column = left; column <= right; ++column) Put(s, column, row, 0x20, 0x4E);
  for (int column = left + 1; column < right; ++column) {
    Put(s, column, 12, 0xCD, 0x4E);
    Put(s, column, 14, 0xCD, 0x4E);
  }
  Put(s, left, 12, 0xD5, 0x4E);
  Put(s, right, 12, 0xB8, 0x4E);
  Put(s, left, 13, 0xB3, 0x4E);
  Put(s, right, 13, 0xB3, 0x4E);
  Put(s, left, 14, 0xD4, 0x4E);
  Put(s, right, 14, 0xBE, 0x4E);
  if (shadow) {
    for (int row = 13; row <= 15; ++row) {
      Shade(s, right + 1, row);
      Shade(s, right + 2, row);
    }
    for (int column = left + 2; column <= right + 2; ++column) Shade(s, column, 15);
  }
  for (std::size_t i = 0; i < text.size(); ++i)
    Put(s, textColumn + static_cast<int>(i), 13, static_cast<std::uint8_t>(text[i]), 0x4F);
  Put(s, 39, 14, ' ', 0x4F);
  Put(s, 40, 14, static_cast<std::uint8_t>(digit), 0x4F);
  Put(s, 41, 14, ' ', 0x4F);
  return s;
}

// Reports the first differing cell, which says more than 4000 bytes.
::testing::AssertionResult SameScreen(const ScreenBytes& expected, const std::uint8_t* actual) {
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != actual[i]) {
      int cell = static_cast<int>(i / 2);
      return ::testing::AssertionFailure() << "column " << cell % 80 + 1 << " row " << cell / 80 + 1
                                           << (i % 2 ? " attribute " : " character ") << int(actual[i])
                                           << ", expected " << int(expected[i]);
    }
  return ::testing::AssertionSuccess();
}

class AlertTest : public ::testing::Test {
 protected:
  FakePlatform Fake;
  ScopedPlatform Use{&Fake};
  ScreenBytes Before{};
  std::vector<ScreenBytes> SeenWhileWaiting;

  void SetUp() override {
    // Distinct characters and attributes everywhere, so that a cell put
    // back wrongly shows.
    for (int i = 0; i < 2000; ++i) {
      Before[2 * i] = static_cast<std::uint8_t>('A' + i % 26);
      Before[2 * i + 1] = static_cast<std::uint8_t>(i % 7 + 1);
    }
    std::copy(Before.begin(), Before.end(), Fake.Screen);
    InitTextScreen();
    ResetRegions();
    CursorOn();
    Fake.Events.clear();
    DelayCount = 1;
    Fake.Ticks = 1000;
    Fake.TicksPerRead = 1;
    Fake.OnKeyWaiting = [this] {
      ScreenBytes now;
      std::copy(Fake.Screen, Fake.Screen + 4000, now.begin());
      SeenWhileWaiting.push_back(now);
    };
  }

  // The countdown figures in the order they were shown, repeats dropped.
  std::string DigitsShown() const {
    std::string digits;
    for (const ScreenBytes& s : SeenWhileWaiting) {
      char d = static_cast<char>(s[At(40, 14)]);
      if (digits.empty() || digits.back() != d) digits += d;
    }
    return digits;
  }
};

struct BoxCase {
  int Length;
  int Left, Right, TextColumn;
  bool Shadow;
};

class AlertBoxTest : public AlertTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(AlertBoxTest, DrawsBoxTextAndCountdownThenRestoresEveryCell) {
  const BoxCase& c = GetParam();
  std::string text;
  for (int i = 0; i < c.Length; ++i) text += static_cast<char>('a' + i % 26);

  ShowAlert(ShortString<255>(text), false);

  ASSERT_FALSE(SeenWhileWaiting.empty());
  EXPECT_TRUE(SameScreen(ExpectedAlert(Before, text, c.Left, c.Right, c.TextColumn, c.Shadow, '3'),
                         SeenWhileWaiting.front().data()));
  EXPECT_TRUE(SameScreen(Before, Fake.Screen));
  EXPECT_EQ(RegionCount, 0);
  EXPECT_EQ(Fake.ErrorOut, text + "\n");
}

INSTANTIATE_TEST_SUITE_P(Widths, AlertBoxTest,
                         ::testing::Values(BoxCase{22, 27, 52, 29, true}, BoxCase{21, 28, 52, 30, true},
                                           BoxCase{74, 1, 78, 3, true}, BoxCase{75, 1, 79, 3, false},
                                           BoxCase{0, 38, 41, 40, true}),
                         [](const auto& info) { return "Length" + std::to_string(info.param.Length); });

TEST_F(AlertTest, CountsThreeTwoOneZeroWithoutAKeyAndReadsNone) {
  ShowAlert(ShortString<255>("No messages to export."), false);
  EXPECT_EQ(DigitsShown(), "3210");
  EXPECT_EQ(Fake.KeysRead, 0);
}

TEST_F(AlertTest, KeyAlreadyWaitingEndsAfterOnePassAndIsSwallowed) {
  Fake.Keys.push_back(KeyStroke{'x', 45});
  const std::uint32_t start = Fake.Ticks;
  ShowAlert(ShortString<255>("No messages to export."), false);
  EXPECT_EQ(DigitsShown(), "3");
  EXPECT_EQ(Fake.Ticks - start, 2u);  // the timer's start and one pass
  EXPECT_EQ(Fake.KeysRead, 1);
  EXPECT_TRUE(Fake.Keys.empty());
  EXPECT_TRUE(SameScreen(Before, Fake.Screen));
}

TEST_F(AlertTest, BeepsOnceBeforeTheCountdownAndGivesTheTerminalBack) {
  ShowAlert(ShortString<255>("No messages to export."), false);
  std::vector<std::string> expected = {"cursor 32 0", "tone 2000", "tone off"};
  std::vector<std::string> events;
  for (const std::string& e : Fake.Events)
    if (e != "present") events.push_back(e);
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3), expected);
  EXPECT_EQ(events[events.size() - 2], "cursor 11 13");
  EXPECT_EQ(events.back(), "leave");
  EXPECT_EQ(CursorVisible, 1);
}

TEST_F(AlertTest, HiddenCursorStaysHidden) {
  CursorOff();
  Fake.Events.clear();
  ShowAlert(ShortString<255>("No messages to export."), false);
  EXPECT_EQ(CursorVisible, 0);
  for (const std::string& e : Fake.Events) EXPECT_NE(e, "cursor 11 13");
}

TEST_F(AlertTest, HaltEndsWithExitCodeZeroAfterTheBoxIsGone) {
  try {
    ShowAlert(ShortString<255>("No messages to export."), true);
    FAIL() << "ShowAlert with halt returned";
  } catch (const ProgramHalt& h) {
    EXPECT_EQ(h.ExitCode, 0);
  }
  EXPECT_TRUE(SameScreen(Before, Fake.Screen));
  EXPECT_EQ(RegionCount, 0);
  EXPECT_EQ(Fake.ErrorOut, "No messages to export.\n");
}

TEST_F(AlertTest, BreakEndsTheCountdownAtOnceAndThenTheProgramWith255) {
  // The break comes while the countdown shows 3; a halt or not, the
  // program ends as a break ends it, with the box gone.
  for (bool halt : {false, true}) {
    Fake.ConsoleOut.clear();
    Fake.ErrorOut.clear();
    Fake.OnKeyWaiting = [this] { Fake.BreakPending = true; };
    try {
      ShowAlert(ShortString<255>("No messages to export."), halt);
      FAIL() << "the break went unnoticed";
    } catch (const ProgramHalt& h) {
      EXPECT_EQ(h.ExitCode, 255);
    }
    Fake.OnKeyWaiting = nullptr;
    EXPECT_EQ(Fake.ConsoleOut, "^C\n");
    EXPECT_EQ(Fake.ErrorOut, "No messages to export.\n");
    EXPECT_EQ(Fake.KeysRead, 0);
    EXPECT_TRUE(SameScreen(Before, Fake.Screen));
  }
  // Without a display the line is written and the break acted on after it.
  Fake.Display = false;
  Fake.BreakPending = true;
  try {
    ShowAlert(ShortString<255>("No messages to export."), false);
    FAIL() << "the break went unnoticed";
  } catch (const ProgramHalt& h) {
    EXPECT_EQ(h.ExitCode, 255);
  }
}

// Without a display, and as a line only on one, the text is one line on
// standard error, at once: no box, no beep, no countdown.
TEST_F(AlertTest, WithoutADisplayOrAsALineOnlyWritesOneLineAndDrawsNothing) {
  for (bool display : {false, true}) {
    Fake.Display = display;
    const AlertForm form = display ? AlertForm::LineOnly : AlertForm::BoxWhereSeen;
    Fake.ErrorOut.clear();
    ShowAlert(ShortString<255>("Either no messages to export or not run from Vellix home directory."), false, form);
    EXPECT_EQ(Fake.ErrorOut, "Either no messages to export or not run from Vellix home directory.\n");
    EXPECT_TRUE(SeenWhileWaiting.empty());
    EXPECT_TRUE(Fake.Events.empty()) << display;
    EXPECT_TRUE(SameScreen(Before, Fake.Screen));

    Fake.ErrorOut.clear();
    EXPECT_THROW(ShowAlert(ShortString<255>("No messages to export."), true, form), ProgramHalt);
    EXPECT_EQ(Fake.ErrorOut, "No messages to export.\n");
  }
}

// The plain form: a red band over the width that can be seen, the text's
// lines centred on it, the countdown centred on its last row.
struct PlainLine {
  std::string Text;
  int Column, Row;
};

ScreenBytes ExpectedPlainForm(const ScreenBytes& before, const ScreenView& view, int top,
                              const std::vector<PlainLine>& lines, char digit) {
  ScreenBytes s = before;
  const int bottom = top + static_cast<int>(lines.size());
  for (int row = top; row <= bottom; ++row)
    for (int column = view.Left; column < view.Left + view.Columns; ++column) Put(s, column, row, 0x20, 0x4E);
  for (const PlainLine& l : lines)
    for (std::size_t i = 0; i < l.Text.size(); ++i)
      Put(s, l.Column + static_cast<int>(i), l.Row, static_cast<std::uint8_t>(l.Text[i]), 0x4F);
  const int countdown = view.Left + (view.Columns - 3) / 2;
  Put(s, countdown, bottom, ' ', 0x4F);
  Put(s, countdown + 1, bottom, static_cast<std::uint8_t>(digit), 0x4F);
  Put(s, countdown + 2, bottom, ' ', 0x4F);
  return s;
}

const std::string NotInTheDoor = "Either no messages to export or not run from Vellix home directory.";

TEST_F(AlertTest, WhereTheBoxDoesNotFitTheTextIsWrappedAtTheWidthThatCanBeSeen) {
  struct Case {
    const char* Name;
    std::string Text;
    ScreenView View;
    int Top;
    std::vector<PlainLine> Lines;
  };
  const std::string longest(76, 'x');  // its box would be wider than the screen
  const Case cases[] = {
      {"60x20", NotInTheDoor, {11, 4, 60, 20}, 12,
       {{"Either no messages to export or not run from Vellix home", 13, 12}, {"directory.", 36, 13}}},
      {"40x10", NotInTheDoor, {21, 9, 40, 10}, 12,
       {{"Either no messages to export or not run", 21, 12}, {"from Vellix home directory.", 27, 13}}},
      {"20x2, the countdown keeps its row", NotInTheDoor, {31, 12, 20, 2}, 12, {{"Either no messages", 32, 12}}},
      {"80x25, 76 characters", longest, {}, 12, {{longest, 3, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SeenWhileWaiting.clear();
    Fake.View = c.View;
    ShowAlert(ShortString<255>(c.Text), false);
    ASSERT_FALSE(SeenWhileWaiting.empty());
    EXPECT_TRUE(SameScreen(ExpectedPlainForm(Before, c.View, c.Top, c.Lines, '3'), SeenWhileWaiting.front().data()));
    EXPECT_TRUE(SameScreen(ExpectedPlainForm(Before, c.View, c.Top, c.Lines, '0'), SeenWhileWaiting.back().data()));
    EXPECT_TRUE(SameScreen(Before, Fake.Screen));
    EXPECT_EQ(RegionCount, 0);
  }
}

TEST_F(AlertTest, TheBoxStaysWhereItFitsOnASmallerTerminal) {
  Fake.View = {21, 9, 40, 10};
  ShowAlert(ShortString<255>("No messages to export."), false);
  ASSERT_FALSE(SeenWhileWaiting.empty());
  EXPECT_TRUE(SameScreen(ExpectedAlert(Before, "No messages to export.", 27, 52, 29, true, '3'),
                         SeenWhileWaiting.front().data()));
}

TEST_F(AlertTest, ANewTerminalSizeDuringTheCountdownLaysTheAlertOutAnew) {
  Fake.OnKeyWaiting = [this] {
    ScreenBytes now;
    std::copy(Fake.Screen, Fake.Screen + 4000, now.begin());
    SeenWhileWaiting.push_back(now);
    Fake.View = SeenWhileWaiting.size() == 1 ? ScreenView{21, 9, 40, 10} : ScreenView{};
  };
  ShowAlert(ShortString<255>(NotInTheDoor), false);
  ASSERT_GE(SeenWhileWaiting.size(), 3u);
  // The box, then the plain form on the smaller terminal, then the box again.
  EXPECT_TRUE(SameScreen(ExpectedAlert(Before, NotInTheDoor, 5, 75, 7, true, '3'), SeenWhileWaiting[0].data()));
  EXPECT_TRUE(SameScreen(ExpectedPlainForm(Before, {21, 9, 40, 10}, 12,
                                           {{"Either no messages to export or not run", 21, 12},
                                            {"from Vellix home directory.", 27, 13}},
                                           '3'),
                         SeenWhileWaiting[1].data()));
  EXPECT_TRUE(SameScreen(ExpectedAlert(Before, NotInTheDoor, 5, 75, 7, true, '3'), SeenWhileWaiting[2].data()));
  EXPECT_TRUE(SameScreen(Before, Fake.Screen));
  EXPECT_EQ(RegionCount, 0);
}

}  // namespace
