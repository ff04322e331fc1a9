#pragma once
// Shows the 4000 bytes of text video memory (80 x 25 cells of character
// and attribute) on a terminal: centred on a larger terminal, and its
// centre on a smaller one, so that what is in the middle of the screen is
// in the middle of what the user sees.  Nothing reaches the
// terminal until the cells first differ from the blank screen; then the
// presenter takes the terminal's alternate screen (where it has one) and
// from there on writes only the cells that changed.  Leave() gives the
// terminal its own screen back.  The cursor is saved and put back around
// every drawing, so console lines go on where they were.
#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "platform/terminal/Terminfo.h"
#include "platform/terminal/TextAttributes.h"

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenBytes = ScreenColumns * ScreenRows * 2;

// Where the screen lies on a terminal of a size: screen cell (row, column)
// is terminal cell (row + RowShift, column + ColumnShift), all from 0.  On
// an axis where the terminal is larger the shift is its half of the spare
// room; where it is smaller, minus half of the part that cannot be shown.
struct ScreenPlacement {
  int RowShift = 0, ColumnShift = 0;
};
ScreenPlacement PlaceScreen(int terminalRows, int terminalColumns);
// The part of the screen that a terminal of that size shows.
ScreenView VisiblePart(int terminalRows, int terminalColumns);

class TerminalPresenter {
 public:
  // fd: the terminal; caps: its entry (outlives the presenter); utf8: the
  // terminal takes UTF-8; depth: how attributes are shown.
  TerminalPresenter(int fd, const Terminfo& caps, bool utf8, ColourDepth depth);

  // Draws what changed in the cells since the last time.
  void Present(const std::uint8_t* cells);
  // Leaves the alternate screen; later changes to the cells (against what
  // they are now) take it again.  Uses only async-signal-safe calls.
  void Leave(const std::uint8_t* cells);
  bool Active() const { return IsActive; }
  // The part of the screen the terminal shows at its size of now.
  ScreenView Visible() const;
  bool HasAltScreen() const { return !Caps.EnterAltScreen.empty(); }

 private:
  struct Size {
    int Rows = ScreenRows, Columns = ScreenColumns;
    bool operator==(const Size&) const = default;
  };
  Size QuerySize() const;
  void Draw(const std::uint8_t* cells, bool everything);
  void SetRendition(const Rendition& r);
  void PutCharacter(std::uint8_t code);

  int Fd;
  const Terminfo& Caps;
  bool Utf8;
  ColourDepth Depth;
  bool IsActive = false;
  bool Broken = false;   // a write failed: the terminal is gone
  std::uint8_t Shown[ScreenBytes];      // what the terminal shows
  std::uint8_t Baseline[ScreenBytes];   // the cells when last left (blank at start)
  Size Last;
  std::int64_t NextSizeCheckNs = 0;  // the size is asked for now and then
  std::string LeaveBytes;  // built once, so that Leave() needs no memory

  // The drawing in progress.
  std::string Out;
  bool RenditionKnown = false;
  Rendition Current;
  bool InAcs = false;
};
