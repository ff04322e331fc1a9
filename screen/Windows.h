#pragma once
// A stack of saved screen rectangles and framed windows over the screen.
#include <cstdint>

struct SavedRegion {
  std::uint8_t* Cells;   // 4002-byte heap block; nullptr when the heap gave none
  std::uint8_t Left;
  std::uint8_t Top;
  std::uint8_t Width;
  std::uint8_t Height;
  SavedRegion* Next;
};

constexpr std::uint16_t SavedCellsBlockSize = 4002;

extern std::uint8_t RegionCount;
extern SavedRegion* RegionListHead;

// Start-up step: empties the stack of saved regions.
void ResetRegions();
void PushRegion(std::uint8_t column, std::uint8_t row, std::uint8_t width, std::uint8_t height);
void OpenWindow(std::uint8_t width, std::uint8_t height, std::uint8_t column, std::uint8_t row,
                std::uint8_t attribute);
void OpenCentredWindow(std::uint8_t width, std::uint8_t height, std::uint8_t attribute);
void CloseWindow();
