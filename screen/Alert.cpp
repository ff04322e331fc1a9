#include "screen/Alert.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Console.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"
#include "screen/TextScreen.h"
#include "screen/Windows.h"
#include "timing/Delay.h"
#include "timing/Keyboard.h"
#include "timing/TickTimer.h"
#include "util/TextHelpers.h"

namespace {

constexpr std::uint8_t BoxAttribute = 0x4E;   // yellow on red
constexpr std::uint8_t TextAttribute = 0x4F;  // bright white on red
constexpr std::uint8_t BoxTopRow = 12;
constexpr std::uint8_t BoxTextRow = 13;
constexpr std::uint8_t BoxBottomRow = 14;
constexpr std::uint8_t BoxCountdownRow = 14;
constexpr std::uint8_t BoxCountdownColumn = 39;
constexpr std::uint16_t BeepHz = 2000;
constexpr std::uint16_t BeepMs = 20;
constexpr std::int32_t CountdownSeconds = 3;

// The text as one line on standard error, where it stays readable in the
// scrollback and in logs after the box has gone.
void WriteAlertLine(const ShortString<80>& text) {
  std::string line = text.Str();
  line.push_back('\n');
  Machine().WriteError(line.data(), line.size());
}

// The text as lines of at most `width` characters, broken after the last
// blank that fits (the blank dropped), or cut where no blank does.
std::vector<std::string> Wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  while (text.size() > width) {
    std::size_t cut = text.rfind(' ', width);
    const bool atBlank = cut != std::string_view::npos && cut > 0;
    if (!atBlank) cut = width;
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(atBlank ? cut + 1 : cut);
  }
  lines.emplace_back(text);
  return lines;
}

// How the alert stands on the part of the screen that can be seen: the box
// where it fits whole, else the plain form, the text wrapped at the width
// that can be seen on a red band in the middle of it, the countdown on the
// band's last row.
struct AlertLayout {
  std::uint8_t CountdownRow = BoxCountdownRow, CountdownColumn = BoxCountdownColumn;
};

bool BoxFits(std::uint8_t len, const ScreenView& view) {
  const int width = len + 4;
  const int left = 40 - width / 2, right = left + width - 1;
  return left >= view.Left && right <= view.Left + view.Columns - 1 && BoxTopRow >= view.Top &&
         BoxBottomRow <= view.Top + view.Rows - 1;
}

// Draws the alert for the view; the caller closes its window.
AlertLayout DrawAlert(const ShortString<80>& text, const ScreenView& view) {
  const std::uint8_t len = static_cast<std::uint8_t>(text.Length());
  AlertLayout layout;
  if (BoxFits(len, view)) {
    OpenCentredWindow(static_cast<std::uint8_t>(len + 4), 3, BoxAttribute);
    WriteAt(text, BoxTextRow, static_cast<std::uint16_t>(40 - len / 2), TextAttribute);
    return layout;
  }
  std::vector<std::string> lines = Wrapped(text.View(), view.Columns);
  // The countdown keeps its row when the lines do not all fit.
  const std::size_t room = view.Rows > 1 ? view.Rows - 1u : 0u;
  if (lines.size() > room) lines.resize(room);
  const auto height = static_cast<std::uint8_t>(lines.size() + 1);
  const auto top = static_cast<std::uint8_t>(view.Top + (view.Rows - height) / 2);
  const auto right = static_cast<std::uint8_t>(view.Left + view.Columns - 1);
  PushRegion(view.Left, top, view.Columns, height);
  FillBox(view.Left, top, right, static_cast<std::uint16_t>(top + height - 1), ' ', BoxAttribute);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto column = static_cast<std::uint16_t>(view.Left + (view.Columns - lines[i].size()) / 2);
    WriteAt(ShortString<255>(lines[i]), static_cast<std::uint16_t>(top + i), column, TextAttribute);
  }
  layout.CountdownRow = static_cast<std::uint8_t>(top + height - 1);
  layout.CountdownColumn = static_cast<std::uint8_t>(view.Left + (view.Columns - 3) / 2);
  return layout;
}

// Shows the box and counts down; true when a break ended the countdown,
// which it does at once, as a key would.
bool DrawBoxAndCountDown(const ShortString<80>& text) {
  Platform& pc = Machine();

  const bool cursorWasVisible = CursorVisible == 1;
  CursorOff();
  ScreenView view = pc.VisibleScreen();
  AlertLayout layout = DrawAlert(text, view);

  // Calibrated before the tone goes on, so that the beep lasts its time.
  PrepareDelay();
  pc.ToneOn(BeepHz);
  DelayMs(BeepMs);
  pc.ToneOff();

  TickTimer timer;
  StartTimer(timer, CountdownSeconds);
  bool stopped = false;
  for (;;) {
    const std::uint8_t seconds = static_cast<std::uint8_t>(RemainingSeconds(timer) & 0xFF);
    // A terminal that changed its size shows another part of the screen:
    // the alert is laid out anew for it.
    if (const ScreenView now = pc.VisibleScreen(); !(now == view)) {
      view = now;
      CloseWindow();
      layout = DrawAlert(text, view);
    }
    ShortString<255> figure = GroupThousands(seconds, 2);
    figure += ' ';
    WriteAt(figure, layout.CountdownRow, layout.CountdownColumn, TextAttribute);
    // The key-waiting test also lets the platform show the new figure and
    // may wait a few milliseconds, so this loop does not spin.
    const bool keyWaiting = pc.KeyWaiting().has_value();
    stopped = pc.TakeBreak();
    if (seconds == 0 || keyWaiting || stopped) break;
  }
  if (!stopped && pc.KeyWaiting().has_value()) (void)ReadKeyCode();

  CloseWindow();
  if (cursorWasVisible) CursorOn();
  // The terminal gets back what it showed before the alert.
  pc.LeaveScreen();
  return stopped;
}

}  // namespace

void ShowAlert(const ShortString<255>& text, bool halt, AlertForm form) {
  const ShortString<80> shown = text;
  // Without a terminal nobody can see a box: the text goes straight to
  // standard error and the run goes on at once.
  const bool stopped = form == AlertForm::BoxWhereSeen && Machine().HasDisplay() && DrawBoxAndCountDown(shown);
  WriteAlertLine(shown);
  // A break during the alert, or just before it, ends the program as a
  // break does, halt or not.
  if (stopped) EndOnBreak();
  StopIfBreakPending();
  if (halt) throw ProgramHalt{0};
}
