#pragma once
// Drawing straight into text video memory, and the hardware cursor.
#include <cstdint>

#include "platform/ShortString.h"

// 2000 cells of character and attribute, row after row.
extern std::uint8_t* ScreenBuffer;
// 1 at start; 0 after CursorOff, 1 after CursorOn.
extern std::uint8_t CursorVisible;

// Start-up step: places ScreenBuffer by the recorded video mode.
void InitTextScreen();

void WriteAt(const ShortString<255>& text, std::uint16_t row, std::uint16_t column, std::uint8_t attribute);
void FillBox(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint8_t character,
             std::uint8_t attribute);
void DrawFrame(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint8_t attribute);
void DrawShadow(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2);
void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine);
void CursorOff();
void CursorOn();
