#include "timing/Keyboard.h"

#include "platform/Platform.h"

namespace {

constexpr std::uint16_t NoCharacterWeight = 256;
// Ctrl and Alt weigh the same, so both together add 1024.
constexpr std::uint16_t ShiftKeyWeight = 512;

}  // namespace

std::uint16_t ReadKeyCode() {
  Platform& pc = Machine();
  // The key-waiting test may sleep a little itself, so this does not spin.
  if (!pc.KeyWaiting().has_value()) {
    pc.PresentScreen();
    while (!pc.KeyWaiting().has_value()) {
    }
  }

  // The shift state of the moment of reading, not of the key press.
  const std::uint8_t shift = pc.ShiftState();
  std::uint16_t weight = 0;
  if (shift & ShiftCtrl) weight += ShiftKeyWeight;
  if (shift & ShiftAlt) weight += ShiftKeyWeight;

  const KeyStroke key = pc.ReadKey();
  std::uint16_t code = static_cast<std::uint16_t>(key.Scan + weight);
  if (key.Char == 0) code += NoCharacterWeight;
  return code;
}
