#include "screen/Alert.h"

#include <cstdint>
#include <string>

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
constexpr std::uint8_t TextRow = 13;
constexpr std::uint8_t CountdownRow = 14;
constexpr std::uint8_t CountdownColumn = 39;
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

// Shows the box and counts down; true when a break ended the countdown,
// which it does at once, as a key would.
bool DrawBoxAndCountDown(const ShortString<80>& text) {
  Platform& pc = Machine();
  const std::uint8_t len = static_cast<std::uint8_t>(text.Length());

  const bool cursorWasVisible = CursorVisible == 1;
  CursorOff();
  OpenCentredWindow(static_cast<std::uint8_t>(len + 4), 3, BoxAttribute);
  WriteAt(text, TextRow, static_cast<std::uint16_t>(40 - len / 2), TextAttribute);

  pc.ToneOn(BeepHz);
  DelayMs(BeepMs);
  pc.ToneOff();

  TickTimer timer;
  StartTimer(timer, CountdownSeconds);
  bool stopped = false;
  for (;;) {
    const std::uint8_t seconds = static_cast<std::uint8_t>(RemainingSeconds(timer) & 0xFF);
    ShortString<255> figure = GroupThousands(seconds, 2);
    figure += ' ';
    WriteAt(figure, CountdownRow, CountdownColumn, TextAttribute);
    // The key-waiting test also lets the platform show the new figure and
    // may wait a few milliseconds, so this loop does not spin.
    const bool keyWaiting = pc.KeyWaiting().has_value();
    stopped = pc.TakeBreak();
    if (seconds == 0 || keyWaiting || stopped) break;
  }
  if (!stopped && pc.KeyWaiting().has_value()) (void)ReadKeyCode();

  CloseWindow();
  if (cursorWasVisible) CursorOn();
  // The terminal gets back what it showed before the box.
  pc.LeaveScreen();
  return stopped;
}

}  // namespace

void ShowAlert(const ShortString<255>& text, bool halt) {
  const ShortString<80> shown = text;
  // Without a terminal nobody can see a box: the text goes straight to
  // standard error and the run goes on at once.
  const bool stopped = Machine().HasDisplay() && DrawBoxAndCountDown(shown);
  WriteAlertLine(shown);
  // A break during the alert, or just before it, ends the program as a
  // break does, halt or not.
  if (stopped) EndOnBreak();
  StopIfBreakPending();
  if (halt) throw ProgramHalt{0};
}
