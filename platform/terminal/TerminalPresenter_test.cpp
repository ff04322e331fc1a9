#include "platform/terminal/TerminalPresenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <vector>

#include "platform/testing/Pty.h"

namespace {

struct Screen {
  std::uint8_t Cells[ScreenBytes];
  Screen() {
    for (int i = 0; i < ScreenBytes; i += 2) Cells[i] = 0x20, Cells[i + 1] = 0x07;
  }
  void Put(int column, int row, const char* bytes, std::uint8_t attr) {
    for (int i = (row - 1) * 80 + (column - 1); *bytes; ++bytes, ++i)
      Cells[2 * i] = static_cast<std::uint8_t>(*bytes), Cells[2 * i + 1] = attr;
  }
};

// 0-based row and column of every cursor move in xterm's form.
std::vector<std::pair<int, int>> Moves(const std::string& out) {
  std::vector<std::pair<int, int>> moves;
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    int row = 0, column = 0, used = 0;
    if (std::sscanf(out.c_str() + at, "\x1b[%d;%dH%n", &row, &column, &used) == 2 && used > 0)
      moves.emplace_back(row - 1, column - 1);
  }
  return moves;
}

std::size_t Count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) ++n;
  return n;
}

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Term.Slave < 0) GTEST_SKIP() << "no pseudo-terminal to be had";
    Caps = Terminfo::Load("xterm-256color", Term.Slave);
    if (!Caps) GTEST_SKIP() << "no terminfo entry for xterm-256color";
  }
  Pty Term{30, 100};
  std::unique_ptr<Terminfo> Caps;
  Screen Video;
};

TEST_F(PresenterTest, NothingReachesTheTerminalUntilSomethingIsDrawn) {
  TerminalPresenter p(Term.Slave, *Caps, true, ColourDepth::Colours16);
  p.Present(Video.Cells);
  p.Leave(Video.Cells);
  EXPECT_FALSE(p.Active());
  EXPECT_EQ(Term.Drain(), "");
}

TEST_F(PresenterTest, DrawsTheFrameThenOnlyWhatChangesAndLeaves) {
  TerminalPresenter p(Term.Slave, *Caps, true, ColourDepth::Colours16);
  Video.Put(10, 5, "\xD5\xCD\xCD\xB8", 0x4E);
  Video.Put(10, 6, "\xB3", 0x4E);
  Video.Put(11, 6, "Hi", 0x4F);
  Video.Put(13, 6, "\xB3", 0x4E);
  Video.Put(10, 7, "\xD4\xCD\xCD\xBE", 0x4E);
  p.Present(Video.Cells);
  EXPECT_TRUE(p.Active());
  const std::string first = Term.Drain();
  EXPECT_EQ(first.find("\x1b[?1049h"), 0u) << "takes the alternate screen first";
  EXPECT_NE(first.find("\x1b[93m\x1b[41m╒══╕"), std::string::npos) << "yellow on red";
  EXPECT_NE(first.find("\x1b[97m\x1b[41mHi"), std::string::npos) << "bright white on red";
  EXPECT_NE(first.find("╘══╛"), std::string::npos);
  EXPECT_EQ(first.rfind("\x1b" "8"), first.size() - 2) << "the cursor goes back to where it was";

  p.Present(Video.Cells);
  EXPECT_EQ(Term.Drain(), "") << "nothing changed";

  Video.Put(11, 6, "Ho", 0x4F);
  p.Present(Video.Cells);
  const std::string second = Term.Drain();
  // The 100 x 30 terminal shows the screen centred: 10 columns and 2 rows on.
  EXPECT_EQ(Moves(second), (std::vector<std::pair<int, int>>{{7, 21}}));
  EXPECT_NE(second.find("o"), std::string::npos);
  EXPECT_EQ(second.find("H"), second.find("\x1b[8;22H") + 6) << "only the cursor move's own H";
  EXPECT_EQ(second.find("═"), std::string::npos);

  p.Leave(Video.Cells);
  EXPECT_NE(Term.Drain().find("\x1b[?1049l"), std::string::npos);
  p.Present(Video.Cells);
  EXPECT_EQ(Term.Drain(), "") << "what was left is not taken again";
  Video.Put(1, 1, "x", 0x07);
  p.Present(Video.Cells);
  EXPECT_NE(Term.Drain().find("\x1b[?1049h"), std::string::npos) << "a new change takes it again";
}

TEST(ScreenPlacement, CentredOnALargerTerminalItsCentreOnASmallerOne) {
  struct Case {
    int Rows, Columns;
    ScreenPlacement At;
    ScreenView View;
  };
  const Case cases[] = {
      {25, 80, {0, 0}, {1, 1, 80, 25}},    {40, 100, {7, 10}, {1, 1, 80, 25}},
      {20, 60, {-3, -10}, {11, 4, 60, 20}}, {10, 40, {-8, -20}, {21, 9, 40, 10}},
      {24, 81, {-1, 0}, {1, 2, 80, 24}},    {1, 1, {-12, -40}, {41, 13, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Columns) + "x" + std::to_string(c.Rows));
    const ScreenPlacement at = PlaceScreen(c.Rows, c.Columns);
    EXPECT_EQ(at.RowShift, c.At.RowShift);
    EXPECT_EQ(at.ColumnShift, c.At.ColumnShift);
    EXPECT_TRUE(VisiblePart(c.Rows, c.Columns) == c.View);
  }
}

TEST_F(PresenterTest, ASmallTerminalShowsTheScreensCentre) {
  Pty small(10, 30);
  ASSERT_GE(small.Slave, 0);
  TerminalPresenter p(small.Slave, *Caps, true, ColourDepth::Colours16);
  EXPECT_TRUE(p.Visible() == (ScreenView{26, 9, 30, 10}));
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) Video.Put(column, row, "X", 0x1F);
  Video.Put(26, 9, "A", 0x1F);   // the first cell shown
  Video.Put(55, 18, "Z", 0x1F);  // the last
  p.Present(Video.Cells);
  const std::string out = small.Drain();
  // The 300 cells of the terminal: the A, the Z and 298 of the X.
  EXPECT_EQ(Count(out, "X"), 298u);
  EXPECT_EQ(Count(out, "A"), 1u);
  EXPECT_EQ(Count(out, "Z"), 1u);
  EXPECT_EQ(Moves(out).front(), (std::pair<int, int>{0, 0}));
  for (auto [row, column] : Moves(out)) {
    EXPECT_LT(row, 10);
    EXPECT_LT(column, 30);
  }
}

TEST_F(PresenterTest, WithoutUtf8TheFrameUsesLineDrawing) {
  TerminalPresenter p(Term.Slave, *Caps, false, ColourDepth::Colours8);
  Video.Put(1, 1, "\xD5\xCD\xB8""a\x82", 0x4E);
  p.Present(Video.Cells);
  const std::string out = Term.Drain();
  EXPECT_NE(out.find("\x1b[1m\x1b[33m\x1b[41m\x1b(0lqk\x1b(Ba?"), std::string::npos) << out;
}

}  // namespace
