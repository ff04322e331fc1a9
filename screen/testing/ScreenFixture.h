#pragma once
// Shared by the screen tests: a fake platform whose screen starts with a
// pattern in which every cell differs from its neighbours, and an expected
// screen that the tests build cell by cell on their own.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Heap.h"
#include "platform/testing/FakePlatform.h"
#include "screen/TextScreen.h"
#include "screen/Windows.h"
#include "timing/HeapPolicy.h"

using ScreenBytes = std::array<std::uint8_t, 4000>;

// No cell of the pattern holds a blank, a line character or attribute 0x08.
inline ScreenBytes PatternScreen() {
  ScreenBytes s;
  for (int i = 0; i < 2000; ++i) {
    s[2 * i] = static_cast<std::uint8_t>(0x30 + i % 64);
    s[2 * i + 1] = static_cast<std::uint8_t>(0x10 + i % 0x60);
  }
  return s;
}

// Byte offset of the cell at (column, row); a column past 80 runs on into
// the next row.
inline int At(int column, int row) { return 2 * ((row - 1) * 80 + (column - 1)); }

inline void Put(ScreenBytes& s, int column, int row, std::uint8_t character, std::uint8_t attribute) {
  s[At(column, row)] = character;
  s[At(column, row) + 1] = attribute;
}

inline void Shade(ScreenBytes& s, int column, int row) { s[At(column, row) + 1] = 0x08; }

// Names the first differing cell, so a failure says where.
inline ::testing::AssertionResult SameScreen(const ScreenBytes& expected, const std::uint8_t* actual) {
  for (int i = 0; i < 4000; ++i) {
    if (expected[i] != actual[i]) {
      const int cell = i / 2;
      char what[96];
      std::snprintf(what, sizeof what, "column %d row %d %s: expected 0x%02X, got 0x%02X", cell % 80 + 1,
                    cell / 80 + 1, i % 2 ? "attribute" : "character", expected[i], actual[i]);
      return ::testing::AssertionFailure() << what;
    }
  }
  return ::testing::AssertionSuccess();
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Initial = PatternScreen();
    std::memcpy(Fake.Screen, Initial.data(), 4000);
    HeapReset();
    InstallHeapPolicy();
    InitTextScreen();
    ResetRegions();
  }
  ScreenBytes Shown() const {
    ScreenBytes s;
    std::memcpy(s.data(), Fake.Screen, 4000);
    return s;
  }

  FakePlatform Fake;
  ScopedPlatform Installed{&Fake};
  ScreenBytes Initial;
};
