// Placeholder: the PC half of the POSIX platform is being written.
#include "platform/PosixPlatform.h"

struct PosixPcState {
  std::uint8_t Video[4000];
  std::uint8_t Other[4000];
  volatile std::uint32_t Ticks = 0;
};
PosixPcState* MakePcState() { return new PosixPcState{}; }
void DestroyState(PosixPcState* s) { delete s; }

std::uint8_t* PosixPlatform::VideoMemory(std::uint16_t segment) { return segment == 0xB800 ? Pc->Video : Pc->Other; }
std::uint16_t PosixPlatform::VideoMode() { return 3; }
bool PosixPlatform::HasDisplay() { return false; }
void PosixPlatform::PresentScreen() {}
void PosixPlatform::LeaveScreen() {}
void PosixPlatform::RestoreTerminal() {}
void PosixPlatform::SetCursorType(std::uint8_t, std::uint8_t) {}
std::uint32_t PosixPlatform::TickCount() { return 0; }
const volatile std::uint32_t* PosixPlatform::BiosTickWord() { return &Pc->Ticks; }
std::optional<KeyStroke> PosixPlatform::KeyWaiting() { return std::nullopt; }
KeyStroke PosixPlatform::ReadKey() { return {}; }
std::uint8_t PosixPlatform::ShiftState() { return 0; }
void PosixPlatform::FlushKeyboard() {}
void PosixPlatform::ToneOn(std::uint16_t) {}
void PosixPlatform::ToneOff() {}
