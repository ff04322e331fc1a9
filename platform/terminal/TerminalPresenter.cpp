#include "platform/terminal/TerminalPresenter.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/ioctl.h>

#include "platform/Cp437.h"
#include "platform/terminal/TerminalOutput.h"

namespace {

// How often a screen that has not changed is checked for a new terminal
// size.
constexpr std::int64_t SizeCheckIntervalNs = 100'000'000;

std::int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The shift on one axis: half the spare room, rounded down; or, for a
// terminal smaller than the screen, minus half the cells it cannot show,
// rounded up, so that the screen's centre line or column stays in view.
int ShiftOnAxis(int terminal, int screen) {
  return terminal >= screen ? (terminal - screen) / 2 : -((screen - terminal + 1) / 2);
}

}  // namespace

ScreenPlacement PlaceScreen(int terminalRows, int terminalColumns) {
  return ScreenPlacement{ShiftOnAxis(terminalRows, ScreenRows), ShiftOnAxis(terminalColumns, ScreenColumns)};
}

ScreenView VisiblePart(int terminalRows, int terminalColumns) {
  const ScreenPlacement at = PlaceScreen(terminalRows, terminalColumns);
  ScreenView view;
  view.Left = static_cast<std::uint8_t>(1 + std::max(0, -at.ColumnShift));
  view.Top = static_cast<std::uint8_t>(1 + std::max(0, -at.RowShift));
  view.Columns = static_cast<std::uint8_t>(std::min(ScreenColumns, terminalColumns));
  view.Rows = static_cast<std::uint8_t>(std::min(ScreenRows, terminalRows));
  return view;
}

ScreenView TerminalPresenter::Visible() const {
  const Size size = QuerySize();
  return VisiblePart(size.Rows, size.Columns);
}

TerminalPresenter::TerminalPresenter(int fd, const Terminfo& caps, bool utf8, ColourDepth depth)
    : Fd(fd), Caps(caps), Utf8(utf8), Depth(depth) {
  for (int i = 0; i < ScreenBytes; i += 2) {
    Baseline[i] = 0x20;
    Baseline[i + 1] = 0x07;
  }
  std::memcpy(Shown, Baseline, ScreenBytes);
  LeaveBytes = Caps.ResetAttributes + Caps.LeaveAltScreen;
}

TerminalPresenter::Size TerminalPresenter::QuerySize() const {
  winsize w{};
  if (ioctl(Fd, TIOCGWINSZ, &w) != 0 || w.ws_row == 0 || w.ws_col == 0) return Size{};
  return Size{w.ws_row, w.ws_col};
}

void TerminalPresenter::Present(const std::uint8_t* cells) {
  if (Broken) return;
  Out.clear();
  bool everything = false;
  const std::int64_t now = MonotonicNs();
  if (!IsActive) {
    if (std::memcmp(cells, Baseline, ScreenBytes) == 0) return;
    IsActive = true;
    everything = true;
    Last = QuerySize();
    NextSizeCheckNs = now + SizeCheckIntervalNs;
    Out += Caps.EnterAltScreen;
    if (!Utf8) Out += Caps.EnableAcs;
    // The alternate screen may hold an old drawing; it is cleared with the
    // cursor kept where it was.
    if (HasAltScreen()) Out += Caps.SaveCursor + Caps.ClearScreen + Caps.RestoreCursor;
  } else {
    const bool changed = std::memcmp(cells, Shown, ScreenBytes) != 0;
    if (changed || now >= NextSizeCheckNs) {
      NextSizeCheckNs = now + SizeCheckIntervalNs;
      const Size size = QuerySize();
      if (!(size == Last)) {
        Last = size;
        everything = true;
        if (HasAltScreen()) {
          // The alternate screen is left and taken again at the new size
          // before anything is drawn on it: a terminal that keeps its own
          // screen at the old width while the alternate one is in use (tmux
          // does) brings it back with lines out of place once cells beyond
          // the old width have been written.
          Out += Caps.ResetAttributes + Caps.LeaveAltScreen + Caps.EnterAltScreen;
          if (!Utf8) Out += Caps.EnableAcs;
          Out += Caps.SaveCursor + Caps.ClearScreen + Caps.RestoreCursor;
        }
      }
    }
    if (!changed && !everything) return;
  }
  Draw(cells, everything);
  if (!Out.empty() && !WriteToTerminal(Fd, Out)) Broken = true;
}

void TerminalPresenter::Draw(const std::uint8_t* cells, bool everything) {
  const std::size_t start = Out.size();
  Out += Caps.SaveCursor;
  const std::size_t empty = Out.size();
  RenditionKnown = false;
  InAcs = false;
  const ScreenView view = VisiblePart(Last.Rows, Last.Columns);
  const ScreenPlacement at = PlaceScreen(Last.Rows, Last.Columns);
  // Writing the terminal's last cell would scroll a terminal that wraps at
  // once after it.
  const bool lastCellScrolls = Caps.AutoMargins && !Caps.NewlineGlitch;
  int cursorRow = -1, cursorColumn = -1;
  for (int row = view.Top - 1; row < view.Top - 1 + view.Rows; ++row) {
    const int terminalRow = row + at.RowShift;
    for (int column = view.Left - 1; column < view.Left - 1 + view.Columns; ++column) {
      const int i = (row * ScreenColumns + column) * 2;
      if (!everything && cells[i] == Shown[i] && cells[i + 1] == Shown[i + 1]) continue;
      const int terminalColumn = column + at.ColumnShift;
      if (lastCellScrolls && terminalRow == Last.Rows - 1 && terminalColumn == Last.Columns - 1) continue;
      if (terminalRow != cursorRow || terminalColumn != cursorColumn) {
        Caps.AppendMoveTo(Out, terminalRow, terminalColumn);
        cursorRow = terminalRow;
        cursorColumn = terminalColumn;
      }
      SetRendition(RenditionOf(cells[i + 1], Depth));
      PutCharacter(cells[i]);
      // At the terminal's right edge the cursor's place is the terminal's
      // business: the next cell gets a move of its own.
      if (++cursorColumn >= Last.Columns) cursorRow = -1;
    }
  }
  std::memcpy(Shown, cells, ScreenBytes);
  if (Out.size() == empty) {
    Out.resize(start);  // nothing visible changed
    return;
  }
  if (InAcs) Out += Caps.LeaveAcs;
  Out += Caps.ResetAttributes;
  Out += Caps.RestoreCursor;
}

void TerminalPresenter::SetRendition(const Rendition& r) {
  if (RenditionKnown && r == Current) return;
  if (InAcs) {
    Out += Caps.LeaveAcs;
    InAcs = false;
  }
  Out += Caps.ResetAttributes;
  if (r.Bold) Out += Caps.Bold;
  if (r.Reverse) Out += Caps.Reverse;
  if (r.Blink) Out += Caps.Blink;
  if (r.Foreground >= 0) Caps.AppendForeground(Out, r.Foreground);
  if (r.Background >= 0) Caps.AppendBackground(Out, r.Background);
  Current = r;
  RenditionKnown = true;
}

void TerminalPresenter::PutCharacter(std::uint8_t code) {
  if (Utf8) {
    AppendUtf8(Out, Cp437ToUnicode(code));
    return;
  }
  if (const char letter = Cp437ToAcs(code); letter != 0 && !Caps.EnterAcs.empty()) {
    const std::string& pairs = Caps.AcsPairs;
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
      if (pairs[k] != letter) continue;
      if (!InAcs) {
        Out += Caps.EnterAcs;
        InAcs = true;
      }
      Out.push_back(pairs[k + 1]);
      return;
    }
  }
  if (InAcs) {
    Out += Caps.LeaveAcs;
    InAcs = false;
  }
  Out.push_back(Cp437ToAscii(code));
}

void TerminalPresenter::Leave(const std::uint8_t* cells) {
  std::memcpy(Baseline, cells, ScreenBytes);
  if (!IsActive) return;
  IsActive = false;
  if (!Broken && !WriteToTerminal(Fd, LeaveBytes)) Broken = true;
}
