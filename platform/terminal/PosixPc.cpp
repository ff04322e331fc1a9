// The PC half of the POSIX platform: text video memory shown on the
// terminal, the BIOS tick count from the system clock, the cursor, the
// keyboard on the terminal's input and the bell for the speaker.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <system_error>
#include <unistd.h>

#include "common/IgnoringCase.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/terminal/BiosClock.h"
#include "platform/terminal/TerminalKeyboard.h"
#include "platform/terminal/TerminalOutput.h"
#include "platform/terminal/TerminalPresenter.h"
#include "platform/terminal/Terminfo.h"
#include "platform/terminal/TickWordThread.h"

namespace {

constexpr int OutputFd = 1;
constexpr int InputFd = 0;
// The tick edge is put this long after start-up, so that the first wait
// for an edge (the delay's calibration) is short.
constexpr std::int64_t FirstEdgeAfterStartNs = 500'000;
// When the tick word is first handed out before anything has read the
// count, the phase is fixed again so that the first edge comes this soon
// after: the delay's calibration, when a run first waits, waits for it.
constexpr std::int64_t FirstEdgeAfterTickerNs = 100'000;
// The longest the key-waiting test waits for a key.
constexpr int KeyWaitMs = 10;

// The locale of character types as the environment names it: the first
// of LC_ALL, LC_CTYPE and LANG that is set and not empty.
const char* CtypeLocaleName() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return v;
  }
  return "";
}

bool LocaleIsUtf8() {
  // The name alone settles it for the C locale and for a name that says
  // UTF-8 (installed or not), without loading the locale, which would cost
  // a good part of the start-up.
  const char* name = CtypeLocaleName();
  if (*name == '\0' || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return false;
  if (strcasestr(name, "utf-8") != nullptr || strcasestr(name, "utf8") != nullptr) return true;
  if (locale_t l = newlocale(LC_CTYPE_MASK, "", locale_t{}); l != locale_t{}) {
    const char* set = nl_langinfo_l(CODESET, l);
    const bool utf8 = set != nullptr && (SameIgnoringCase(set, "UTF-8") || SameIgnoringCase(set, "utf8"));
    freelocale(l);
    return utf8;
  }
  // Named, not installed, and the name does not say UTF-8.
  return false;
}

bool NoColourWanted() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

void Blank(std::uint8_t* cells) {
  for (int i = 0; i < ScreenBytes; i += 2) {
    cells[i] = 0x20;
    cells[i + 1] = 0x07;
  }
}

}  // namespace

struct PosixPcState {
  std::uint8_t Video[ScreenBytes];  // the segment of the recorded mode: shown
  std::uint8_t Other[ScreenBytes];  // the other segment: never shown
  std::uint16_t Mode = 3;
  bool OutputIsTerminal = false;
  bool Display = false;
  bool Utf8 = false;  // the locale's character set is UTF-8
  std::unique_ptr<Terminfo> Caps;
  std::unique_ptr<TerminalPresenter> Presenter;
  TerminalKeyboard Keyboard{InputFd, false};
  bool CursorHidden = false;
  bool SpeakerOn = false;
  // The tick's phase, worked out from the moment of start-up when the
  // count is first asked for: a run that never asks (the usage text, the
  // version) reads no time zone.
  timespec Started{};
  bool PhaseKnown = false;
  std::int64_t PhaseNs = 0;
  bool TicksRead = false;  // the count has been read: the phase stays
  volatile std::uint32_t TickWord = 0;
  std::unique_ptr<TickWordThread> Ticker;
};

namespace {

// The state whose terminal is put back at exit if nobody did it before.
std::atomic<PosixPcState*> TerminalOwner{nullptr};

void Restore(PosixPcState* s) {
  if (s == nullptr) return;
  if (s->Presenter && s->Presenter->Active()) {
    // Without an alternate screen the drawing stays: it is shown complete.
    if (!s->Presenter->HasAltScreen()) s->Presenter->Present(s->Video);
    s->Presenter->Leave(s->Video);
  }
  if (s->CursorHidden) {
    s->CursorHidden = false;
    if (s->Caps) WriteToTerminal(OutputFd, s->Caps->ShowCursor);
  }
  s->Keyboard.LeaveRaw();
}

void RestoreAtExit() { Restore(TerminalOwner.load()); }

// Pushes what changed in video memory to the terminal; the keyboard goes
// raw when the screen is first taken.
void ShowScreen(PosixPcState& s) {
  if (!s.Presenter) return;
  const bool wasActive = s.Presenter->Active();
  s.Presenter->Present(s.Video);
  if (!wasActive && s.Presenter->Active()) s.Keyboard.EnterRaw();
}

}  // namespace

PosixPcState* MakePcState() {
  auto s = std::make_unique<PosixPcState>();
  Blank(s->Video);
  Blank(s->Other);
  const bool utf8 = LocaleIsUtf8();
  s->Utf8 = utf8;
  s->Keyboard = TerminalKeyboard(InputFd, utf8);
  s->OutputIsTerminal = isatty(OutputFd) == 1;
  if (s->OutputIsTerminal) {
    s->Caps = Terminfo::Load(nullptr, OutputFd);
    s->Display = s->Caps && s->Caps->CanPosition();
    const bool colour = s->Caps && s->Caps->Colours >= 8 && s->Caps->HasColourCommands() && !NoColourWanted();
    s->Mode = colour ? 3 : 7;
    if (s->Display) {
      const ColourDepth depth = !colour                                               ? ColourDepth::Mono
                                : s->Caps->Colours >= 16 && s->Caps->HasAnsiColours() ? ColourDepth::Colours16
                                                                                      : ColourDepth::Colours8;
      s->Presenter = std::make_unique<TerminalPresenter>(OutputFd, *s->Caps, utf8, depth);
    }
  }
  if (s->OutputIsTerminal || isatty(InputFd) == 1) {
    TerminalOwner.store(s.get());
    static const bool registered = std::atexit(RestoreAtExit) == 0;
    (void)registered;
  }
  // Last, so that the edge falls the intended time after start-up.
  clock_gettime(CLOCK_REALTIME, &s->Started);
  return s.release();
}

void DestroyState(PosixPcState* s) {
  PosixPcState* self = s;
  TerminalOwner.compare_exchange_strong(self, nullptr);
  delete s;
}

std::uint8_t* PosixPlatform::VideoMemory(std::uint16_t segment) {
  const std::uint16_t shown = Pc->Mode == 7 ? 0xB000 : 0xB800;
  return segment == shown ? Pc->Video : Pc->Other;
}

std::uint16_t PosixPlatform::VideoMode() { return Pc->Mode; }

bool PosixPlatform::HasDisplay() { return Pc->Display; }

// The console's lines go to the same terminal as the screen, in the
// character set the presenter draws with.
bool PosixPlatform::ConsoleTakesUtf8() { return Pc->Utf8; }

void PosixPlatform::PresentScreen() { ShowScreen(*Pc); }

ScreenView PosixPlatform::VisibleScreen() { return Pc->Presenter ? Pc->Presenter->Visible() : ScreenView{}; }

void PosixPlatform::LeaveScreen() {
  if (!Pc->Presenter) return;
  Pc->Presenter->Leave(Pc->Video);
  Pc->Keyboard.LeaveRaw();
}

void PosixPlatform::RestoreTerminal() { Restore(Pc); }

void PosixPlatform::SetCursorType(std::uint8_t startLine, std::uint8_t) {
  const bool hide = (startLine & 0x20) != 0;
  if (hide == Pc->CursorHidden) return;
  Pc->CursorHidden = hide;
  if (Pc->OutputIsTerminal && Pc->Caps) WriteToTerminal(OutputFd, hide ? Pc->Caps->HideCursor : Pc->Caps->ShowCursor);
}

std::uint32_t PosixPlatform::TickCount() {
  ShowScreen(*Pc);
  if (!Pc->PhaseKnown) {
    Pc->PhaseNs = PhaseWithEdgeAt(LocalClockAt(Pc->Started).NsOfDay + FirstEdgeAfterStartNs);
    Pc->PhaseKnown = true;
  }
  Pc->TicksRead = true;
  return TicksAt(ReadLocalClock().NsOfDay, Pc->PhaseNs);
}

const volatile std::uint32_t* PosixPlatform::BiosTickWord() {
  if (!Pc->Ticker) {
    if (!Pc->TicksRead) Pc->PhaseNs = PhaseWithEdgeAt(ReadLocalClock().NsOfDay + FirstEdgeAfterTickerNs);
    Pc->PhaseKnown = true;
    Pc->TicksRead = true;
    try {
      Pc->Ticker = std::make_unique<TickWordThread>(&Pc->TickWord, Pc->PhaseNs);
    } catch (const std::system_error&) {
      RaiseRunTimeError(DosNotEnoughMemory);
    }
  }
  return &Pc->TickWord;
}

std::optional<KeyStroke> PosixPlatform::KeyWaiting() {
  ShowScreen(*Pc);
  if (Pc->Keyboard.Raw()) {
    if (auto k = Pc->Keyboard.Peek(KeyWaitMs)) return k->Key;
    return std::nullopt;
  }
  if (auto k = Pc->Keyboard.Peek(0)) return k->Key;
  // No keyboard to wait on: the caller's loop still must not spin.
  const timespec pause{0, KeyWaitMs * 1'000'000L};
  nanosleep(&pause, nullptr);
  return std::nullopt;
}

KeyStroke PosixPlatform::ReadKey() {
  (void)Pc->Keyboard.TakeInterrupted();  // only a break during this wait counts
  for (;;) {
    ShowScreen(*Pc);
    TerminalKeyboard& kb = Pc->Keyboard;
    if (auto k = kb.Peek(kb.Raw() ? 100 : 0)) {
      kb.Drop();
      return k->Key;
    }
    // No keyboard, a terminal that hung up, or a break (which on a PC
    // leaves a key of character 0 and scan code 0): nothing to wait for.
    if (!kb.Raw() || !kb.Alive() || kb.TakeInterrupted()) return KeyStroke{};
  }
}

std::uint8_t PosixPlatform::ShiftState() {
  if (auto k = Pc->Keyboard.Peek(0)) return k->Shift;
  return 0;
}

void PosixPlatform::FlushKeyboard() { Pc->Keyboard.Flush(); }

void PosixPlatform::ToneOn(std::uint16_t hz) {
  if (hz <= 18 || Pc->SpeakerOn) return;
  Pc->SpeakerOn = true;
  // The beep goes with what is drawn by then.
  ShowScreen(*Pc);
  if (!Pc->OutputIsTerminal) return;
  WriteToTerminal(OutputFd, Pc->Caps && !Pc->Caps->Bell.empty() ? std::string_view(Pc->Caps->Bell) : "\a");
}

void PosixPlatform::ToneOff() { Pc->SpeakerOn = false; }
