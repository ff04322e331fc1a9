#include "screen/TextScreen.h"

#include "platform/Platform.h"

std::uint8_t* ScreenBuffer = nullptr;
std::uint8_t CursorVisible = 1;

namespace {

constexpr int Columns = 80;
constexpr int Cells = 2000;
constexpr std::uint8_t ShadowAttribute = 0x08;  // dark grey on black
constexpr std::uint8_t MonochromeMode = 7;

// Cell index of (column, row), both from 1.  A column past 80 simply runs
// on into the next row.
int CellIndex(int column, int row) { return (row - 1) * Columns + (column - 1); }

// Every write goes through here: a cell outside the screen is skipped
// rather than written beyond the video memory.
void PutCell(int index, std::uint8_t character, std::uint8_t attribute) {
  if (index < 0 || index >= Cells) return;
  ScreenBuffer[2 * index] = character;
  ScreenBuffer[2 * index + 1] = attribute;
}

void PutAttribute(int index, std::uint8_t attribute) {
  if (index < 0 || index >= Cells) return;
  ScreenBuffer[2 * index + 1] = attribute;
}

void HorizontalEdge(int x1, int x2, int y, std::uint8_t left, std::uint8_t right, std::uint8_t attribute) {
  PutCell(CellIndex(x1, y), left, attribute);
  for (int x = x1 + 1; x <= x2 - 1; ++x) PutCell(CellIndex(x, y), 0xCD, attribute);
  PutCell(CellIndex(x2, y), right, attribute);
}

}  // namespace

void InitTextScreen() {
  const std::uint16_t segment = Machine().VideoMode() == MonochromeMode ? 0xB000 : 0xB800;
  ScreenBuffer = Machine().VideoMemory(segment);
}

void WriteAt(const ShortString<255>& text, std::uint16_t row, std::uint16_t column, std::uint8_t attribute) {
  int index = CellIndex(column, row);
  for (std::size_t i = 0; i < text.Length(); ++i, ++index)
    PutCell(index, static_cast<std::uint8_t>(text[i]), attribute);
}

void FillBox(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint8_t character,
             std::uint8_t attribute) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) PutCell(CellIndex(x, y), character, attribute);
}

void DrawFrame(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint8_t attribute) {
  // Double lines across, single lines down.
  HorizontalEdge(x1, x2, y1, 0xD5, 0xB8, attribute);
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    PutCell(CellIndex(x1, y), 0xB3, attribute);
    PutCell(CellIndex(x2, y), 0xB3, attribute);
  }
  HorizontalEdge(x1, x2, y2, 0xD4, 0xBE, attribute);
}

void DrawShadow(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
  // Two columns on the right, one row below; the characters stay.
  for (int y = y1 + 1; y <= y2 + 1; ++y) {
    PutAttribute(CellIndex(x2 + 1, y), ShadowAttribute);
    PutAttribute(CellIndex(x2 + 2, y), ShadowAttribute);
  }
  for (int x = x1 + 2; x <= x2 + 2; ++x) PutAttribute(CellIndex(x, y2 + 1), ShadowAttribute);
}

void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine) { Machine().SetCursorType(startLine, endLine); }

void CursorOff() {
  // A start line with bit 5 set hides the cursor.
  SetCursorShape(0x20, 0x00);
  CursorVisible = 0;
}

void CursorOn() {
  if (Machine().VideoMode() == MonochromeMode)
    SetCursorShape(0, 7);
  else
    SetCursorShape(11, 13);
  CursorVisible = 1;
}
