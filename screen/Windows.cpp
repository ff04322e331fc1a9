#include "screen/Windows.h"

#include "platform/Heap.h"
#include "screen/TextScreen.h"

std::uint8_t RegionCount = 0;
SavedRegion* RegionListHead = nullptr;

namespace {

constexpr int Columns = 80;
constexpr int Cells = 2000;
constexpr std::uint8_t Blank = 0x20;
constexpr std::uint8_t LastShadowedColumn = 78;

// Windows opened without a region record because the heap had no room for
// it, counted by the number of saved regions below them, so that each such
// window's close does nothing and later closes still meet their own regions.
std::uint32_t UnsavedAbove[256];

enum class Direction { Save, Restore };

// Moves the region's cells between the screen and its block, saved row k
// starting at the cell of (Left, Top + k) and running over consecutive cell
// indices.  Cells beyond the block's room or off the screen are skipped.
void CopyCells(const SavedRegion& r, Direction direction) {
  if (r.Cells == nullptr) return;
  std::uint32_t offset = 0;
  for (int k = 0; k < r.Height; ++k) {
    int index = (r.Top - 1 + k) * Columns + (r.Left - 1);
    for (int i = 0; i < r.Width; ++i, ++index, offset += 2) {
      if (offset + 2 > SavedCellsBlockSize) return;
      if (index < 0 || index >= Cells) continue;
      std::uint8_t* cell = ScreenBuffer + 2 * index;
      std::uint8_t* saved = r.Cells + offset;
      if (direction == Direction::Save) {
        saved[0] = cell[0];
        saved[1] = cell[1];
      } else {
        cell[0] = saved[0];
        cell[1] = saved[1];
      }
    }
  }
}

}  // namespace

void ResetRegions() {
  RegionCount = 0;
  RegionListHead = nullptr;
  for (std::uint32_t& n : UnsavedAbove) n = 0;
}

void PushRegion(std::uint8_t column, std::uint8_t row, std::uint8_t width, std::uint8_t height) {
  // A full count byte is treated like a full heap.
  auto* region = RegionCount == 255 ? nullptr : static_cast<SavedRegion*>(HeapAlloc(sizeof(SavedRegion)));
  if (region == nullptr) {
    ++UnsavedAbove[RegionCount];
    return;
  }
  // Without a cell block the region is kept all the same, empty, so that
  // its close still pairs with this push.
  region->Cells = static_cast<std::uint8_t*>(HeapAlloc(SavedCellsBlockSize));
  region->Next = nullptr;
  region->Left = column;
  region->Top = row;
  region->Width = width;
  region->Height = height;

  if (RegionCount == 0) RegionListHead = region;
  SavedRegion* last = RegionListHead;
  while (last->Next != nullptr) last = last->Next;

  CopyCells(*region, Direction::Save);

  if (RegionCount != 0) last->Next = region;
  ++RegionCount;
  UnsavedAbove[RegionCount] = 0;
}

void OpenWindow(std::uint8_t width, std::uint8_t height, std::uint8_t column, std::uint8_t row,
                std::uint8_t attribute) {
  const auto right = static_cast<std::uint8_t>(column + width - 1);
  const auto bottom = static_cast<std::uint8_t>(row + height - 1);
  // The shadow's two columns and row are saved even when none is drawn.
  PushRegion(column, row, static_cast<std::uint8_t>(width + 2), static_cast<std::uint8_t>(height + 1));
  FillBox(column, row, right, bottom, Blank, attribute);
  DrawFrame(column, row, right, bottom, attribute);
  if (right <= LastShadowedColumn) DrawShadow(column, row, right, bottom);
}

void OpenCentredWindow(std::uint8_t width, std::uint8_t height, std::uint8_t attribute) {
  const auto column = static_cast<std::uint8_t>(40 - width / 2);
  const auto row = static_cast<std::uint8_t>(13 - height / 2);
  OpenWindow(width, height, column, row, attribute);
}

void CloseWindow() {
  if (UnsavedAbove[RegionCount] > 0) {
    --UnsavedAbove[RegionCount];
    return;
  }
  if (RegionCount == 0) return;

  SavedRegion* before = nullptr;
  SavedRegion* latest = RegionListHead;
  for (int step = 0; step < RegionCount - 1; ++step) {
    before = latest;
    latest = latest->Next;
  }

  CopyCells(*latest, Direction::Restore);
  if (latest->Cells != nullptr) HeapFree(latest->Cells, SavedCellsBlockSize);
  HeapFree(latest, sizeof(SavedRegion));

  --RegionCount;
  if (RegionCount != 0) before->Next = nullptr;
}
