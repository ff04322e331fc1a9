#include "screen/TextScreen.h"

#include <string>
#include <vector>

#include "screen/testing/ScreenFixture.h"

namespace {

using TextScreenTest = ScreenTest;

TEST_F(TextScreenTest, WriteAtPutsTheTextInConsecutiveCells) {
  struct Case {
    std::string Text;
    int Row, Column;
    std::vector<std::pair<int, int>> Cells;  // (column, row) of each character
  };
  const Case cases[] = {
      {"", 5, 79, {}},
      {"Hi!", 1, 1, {{1, 1}, {2, 1}, {3, 1}}},
      {"XYZ", 5, 79, {{79, 5}, {80, 5}, {1, 6}}},  // runs on into the next row
      {"E", 25, 80, {{80, 25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.Text + "\" at row " + std::to_string(c.Row));
    std::memcpy(Fake.Screen, Initial.data(), 4000);
    WriteAt(ShortString<255>(c.Text), c.Row, c.Column, 0x4F);
    ScreenBytes expected = Initial;
    for (std::size_t i = 0; i < c.Cells.size(); ++i)
      Put(expected, c.Cells[i].first, c.Cells[i].second, static_cast<std::uint8_t>(c.Text[i]), 0x4F);
    EXPECT_TRUE(SameScreen(expected, Fake.Screen));
  }
}

TEST_F(TextScreenTest, FillBoxFillsEveryCellOfTheRectangleOnly) {
  FillBox(3, 2, 6, 4, '#', 0x1E);
  ScreenBytes expected = Initial;
  for (int row = 2; row <= 4; ++row)
    for (int column = 3; column <= 6; ++column) Put(expected, column, row, '#', 0x1E);
  EXPECT_TRUE(SameScreen(expected, Fake.Screen));
}

TEST_F(TextScreenTest, FrameHasDoubleEdgesAcrossSingleDownAndLeavesTheInside) {
  struct Case { int X1, Y1, X2, Y2; };
  const Case cases[] = {
      {10, 5, 11, 7},  // two columns: corners only, no double line between them
      {20, 8, 26, 10}, // three rows: one row of sides
      {1, 1, 80, 25},  // the whole screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.X1) + "," + std::to_string(c.Y1) + " - " + std::to_string(c.X2) + "," +
                 std::to_string(c.Y2));
    std::memcpy(Fake.Screen, Initial.data(), 4000);
    DrawFrame(c.X1, c.Y1, c.X2, c.Y2, 0x4E);
    ScreenBytes expected = Initial;
    Put(expected, c.X1, c.Y1, 0xD5, 0x4E);
    Put(expected, c.X2, c.Y1, 0xB8, 0x4E);
    Put(expected, c.X1, c.Y2, 0xD4, 0x4E);
    Put(expected, c.X2, c.Y2, 0xBE, 0x4E);
    for (int x = c.X1 + 1; x < c.X2; ++x) {
      Put(expected, x, c.Y1, 0xCD, 0x4E);
      Put(expected, x, c.Y2, 0xCD, 0x4E);
    }
    for (int y = c.Y1 + 1; y < c.Y2; ++y) {
      Put(expected, c.X1, y, 0xB3, 0x4E);
      Put(expected, c.X2, y, 0xB3, 0x4E);
    }
    EXPECT_TRUE(SameScreen(expected, Fake.Screen));
  }
}

TEST_F(TextScreenTest, ShadowGreysTwoColumnsRightAndOneRowBelowKeepingCharacters) {
  ScreenBytes expected = Initial;
  for (int row = 13; row <= 15; ++row) {
    Shade(expected, 53, row);
    Shade(expected, 54, row);
  }
  for (int column = 29; column <= 52; ++column) Shade(expected, column, 15);

  DrawShadow(27, 12, 52, 14);
  EXPECT_TRUE(SameScreen(expected, Fake.Screen));
  // The attribute is set, not combined: a second shadow changes nothing.
  DrawShadow(27, 12, 52, 14);
  EXPECT_TRUE(SameScreen(expected, Fake.Screen));
}

TEST_F(TextScreenTest, CursorOffHidesAndCursorOnSetsTheShapeOfTheMode) {
  struct Case { std::uint16_t Mode; const char* Shape; };
  const Case cases[] = {{7, "cursor 0 7"}, {3, "cursor 11 13"}, {0, "cursor 11 13"}, {7 + 256, "cursor 11 13"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode));
    Fake.Mode = c.Mode;
    Fake.Events.clear();
    CursorOff();
    EXPECT_EQ(CursorVisible, 0);
    CursorOn();
    EXPECT_EQ(CursorVisible, 1);
    EXPECT_EQ(Fake.Events, (std::vector<std::string>{"cursor 32 0", c.Shape}));
  }
}

// Records which video segment the module asks for.
class SegmentRecorder : public FakePlatform {
 public:
  std::uint8_t* VideoMemory(std::uint16_t segment) override {
    Asked = segment;
    return FakePlatform::VideoMemory(segment);
  }
  std::uint16_t Asked = 0;
};

TEST(TextScreenPlace, MonochromeModeAloneUsesSegmentB000) {
  struct Case { std::uint16_t Mode, Segment; };
  const Case cases[] = {{7, 0xB000}, {3, 0xB800}, {7 + 256, 0xB800}, {3 + 256, 0xB800}, {0, 0xB800}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode));
    SegmentRecorder pc;
    ScopedPlatform installed(&pc);
    pc.Mode = c.Mode;
    InitTextScreen();
    EXPECT_EQ(pc.Asked, c.Segment);
    EXPECT_EQ(ScreenBuffer, pc.Screen);
  }
}

}  // namespace
