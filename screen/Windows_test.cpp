#include "screen/Windows.h"

#include <string>

#include "screen/testing/ScreenFixture.h"

namespace {

using WindowsTest = ScreenTest;

// What a window of the given place and size looks like over `under`, built
// cell by cell: blank inside, frame, and the shadow unless the window
// reaches column 79.
ScreenBytes WithWindow(ScreenBytes s, int column, int row, int width, int height, std::uint8_t attribute) {
  const int right = column + width - 1, bottom = row + height - 1;
  for (int y = row; y <= bottom; ++y)
    for (int x = column; x <= right; ++x) {
      std::uint8_t c = 0x20;
      if (y == row || y == bottom)
        c = x == column ? (y == row ? 0xD5 : 0xD4) : x == right ? (y == row ? 0xB8 : 0xBE) : 0xCD;
      else if (x == column || x == right)
        c = 0xB3;
      Put(s, x, y, c, attribute);
    }
  if (right <= 78) {
    for (int y = row + 1; y <= bottom + 1; ++y) {
      Shade(s, right + 1, y);
      Shade(s, right + 2, y);
    }
    for (int x = column + 2; x <= right + 2; ++x) Shade(s, x, bottom + 1);
  }
  return s;
}

TEST_F(WindowsTest, CentredWindowCoversTheMiddleAndItsCloseRestoresIt) {
  OpenCentredWindow(26, 3, 0x4E);

  ScreenBytes expected = Initial;
  for (int y = 12; y <= 14; ++y)
    for (int x = 27; x <= 52; ++x) Put(expected, x, y, 0x20, 0x4E);
  for (int x = 28; x <= 51; ++x) {
    Put(expected, x, 12, 0xCD, 0x4E);
    Put(expected, x, 14, 0xCD, 0x4E);
  }
  Put(expected, 27, 12, 0xD5, 0x4E);
  Put(expected, 52, 12, 0xB8, 0x4E);
  Put(expected, 27, 13, 0xB3, 0x4E);
  Put(expected, 52, 13, 0xB3, 0x4E);
  Put(expected, 27, 14, 0xD4, 0x4E);
  Put(expected, 52, 14, 0xBE, 0x4E);
  for (int y = 13; y <= 15; ++y) {
    Shade(expected, 53, y);
    Shade(expected, 54, y);
  }
  for (int x = 29; x <= 52; ++x) Shade(expected, x, 15);
  EXPECT_TRUE(SameScreen(expected, Fake.Screen));

  ASSERT_EQ(RegionCount, 1);
  ASSERT_NE(RegionListHead, nullptr);
  EXPECT_EQ(RegionListHead->Left, 27);
  EXPECT_EQ(RegionListHead->Top, 12);
  EXPECT_EQ(RegionListHead->Width, 28);
  EXPECT_EQ(RegionListHead->Height, 4);

  CloseWindow();
  EXPECT_EQ(RegionCount, 0);
  EXPECT_TRUE(SameScreen(Initial, Fake.Screen));
  EXPECT_EQ(HeapAvailable(), HeapSize);
}

// Each window is drawn as it should be, and its close writes back exactly
// the cells it saved: the window, two cells after each of its rows and the
// row below, taken by cell index so that they run on past column 80.
TEST_F(WindowsTest, CloseRestoresExactlyTheSavedCells) {
  struct Case { int Column, Row, Width, Height; const char* Name; };
  const Case cases[] = {
      {27, 12, 26, 3, "centred"},
      {71, 5, 10, 3, "right column 80: no shadow, saved rows run into the next row"},
      {70, 5, 10, 3, "right column 79: no shadow"},
      {60, 3, 19, 4, "right column 78: shadow on columns 79 and 80"},
      {10, 5, 2, 3, "two columns wide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::memcpy(Fake.Screen, Initial.data(), 4000);
    OpenWindow(c.Width, c.Height, c.Column, c.Row, 0x1F);
    EXPECT_TRUE(SameScreen(WithWindow(Initial, c.Column, c.Row, c.Width, c.Height, 0x1F), Fake.Screen));

    // Overwrite the whole screen, then close: only the saved cells return.
    std::memset(Fake.Screen, '#', 4000);
    CloseWindow();
    ScreenBytes expected;
    expected.fill('#');
    for (int k = 0; k <= c.Height; ++k) {
      const int first = At(c.Column, c.Row + k);
      for (int i = 0; i < 2 * (c.Width + 2); ++i) expected[first + i] = Initial[first + i];
    }
    EXPECT_TRUE(SameScreen(expected, Fake.Screen));
  }
  EXPECT_EQ(RegionCount, 0);
  EXPECT_EQ(HeapAvailable(), HeapSize);
}

TEST_F(WindowsTest, TwoColumnWindowHasCornersOnlyAndANarrowShadow) {
  OpenWindow(2, 3, 10, 5, 0x70);
  ScreenBytes expected = Initial;
  Put(expected, 10, 5, 0xD5, 0x70);
  Put(expected, 11, 5, 0xB8, 0x70);
  Put(expected, 10, 6, 0xB3, 0x70);
  Put(expected, 11, 6, 0xB3, 0x70);
  Put(expected, 10, 7, 0xD4, 0x70);
  Put(expected, 11, 7, 0xBE, 0x70);
  for (int y = 6; y <= 8; ++y) {
    Shade(expected, 12, y);
    Shade(expected, 13, y);
  }
  EXPECT_TRUE(SameScreen(expected, Fake.Screen));
  CloseWindow();
}

TEST_F(WindowsTest, StackedWindowsCloseMostRecentFirst) {
  OpenWindow(30, 8, 10, 4, 0x1F);
  const ScreenBytes withFirst = Shown();
  OpenWindow(20, 5, 25, 8, 0x4E);
  EXPECT_TRUE(SameScreen(WithWindow(withFirst, 25, 8, 20, 5, 0x4E), Fake.Screen));
  ASSERT_EQ(RegionCount, 2);
  EXPECT_EQ(RegionListHead->Next->Next, nullptr);

  CloseWindow();
  EXPECT_TRUE(SameScreen(withFirst, Fake.Screen));
  ASSERT_EQ(RegionCount, 1);
  EXPECT_EQ(RegionListHead->Next, nullptr);
  CloseWindow();
  EXPECT_TRUE(SameScreen(Initial, Fake.Screen));
  EXPECT_EQ(RegionCount, 0);
}

TEST_F(WindowsTest, FourRegionsFitTheHeapAndAFifthWindowIsDrawnUnsaved) {
  // The same place each time, a different attribute each time.
  const std::uint8_t attributes[5] = {0x1F, 0x2F, 0x3F, 0x4F, 0x5F};
  ScreenBytes before[5];
  for (int i = 0; i < 5; ++i) {
    before[i] = Shown();
    OpenWindow(30, 6, 20, 8, attributes[i]);
    EXPECT_TRUE(SameScreen(WithWindow(before[i], 20, 8, 30, 6, attributes[i]), Fake.Screen)) << "window " << i + 1;
  }
  const ScreenBytes withFifth = Shown();

  CloseWindow();  // the fifth saved nothing, so nothing comes back
  EXPECT_TRUE(SameScreen(withFifth, Fake.Screen));
  for (int i = 3; i >= 0; --i) {
    CloseWindow();
    EXPECT_TRUE(SameScreen(before[i], Fake.Screen)) << "after closing window " << i + 1;
  }
  EXPECT_EQ(RegionCount, 0);
  EXPECT_EQ(HeapAvailable(), HeapSize);
}

TEST_F(WindowsTest, WindowWithoutRoomForItsRecordPairsWithANoOpClose) {
  OpenWindow(20, 6, 5, 5, 0x1F);
  // Leave the heap less than a region record.
  std::vector<void*> taken;
  while (void* b = HeapAlloc(8)) taken.push_back(b);
  ASSERT_LT(HeapAvailable(), sizeof(SavedRegion));

  OpenWindow(10, 3, 8, 6, 0x4E);  // inside the first window's saved cells
  EXPECT_EQ(RegionCount, 1);
  const ScreenBytes withSecond = Shown();
  CloseWindow();
  EXPECT_TRUE(SameScreen(withSecond, Fake.Screen));
  EXPECT_EQ(RegionCount, 1);

  for (void* b : taken) HeapFree(b, 8);
  CloseWindow();  // the first window's region, still there
  EXPECT_TRUE(SameScreen(Initial, Fake.Screen));
}

TEST_F(WindowsTest, CloseWithNothingSavedLeavesTheScreen) {
  CloseWindow();
  EXPECT_TRUE(SameScreen(Initial, Fake.Screen));
  EXPECT_EQ(RegionCount, 0);
}

TEST_F(WindowsTest, ResetEmptiesTheStack) {
  OpenWindow(10, 3, 5, 5, 0x1F);
  ResetRegions();
  EXPECT_EQ(RegionCount, 0);
  EXPECT_EQ(RegionListHead, nullptr);
}

}  // namespace
