#include "platform/ShownText.h"

#include <cstdint>
#include <cstdio>

#include "platform/Cp437.h"
#include "platform/Platform.h"

namespace {

// C0, DEL, and where the console is not UTF-8 the C1 range, which some
// terminals of an 8-bit character set take for controls (0x9B starts an
// escape sequence).  In UTF-8 those bytes are no character by themselves.
bool IsControl(std::uint8_t b, bool utf8) { return b < 0x20 || b == 0x7F || (!utf8 && b >= 0x80 && b < 0xA0); }

std::string Shown(std::string_view text, bool translate) {
  const bool utf8 = Machine().ConsoleTakesUtf8();
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (IsControl(b, utf8)) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      shown += escaped;
    } else if (b >= 0x80 && utf8 && translate) {
      AppendUtf8(shown, Cp437ToUnicode(b));
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::string ShownText(std::string_view pcText) { return Shown(pcText, true); }

std::string ShownArgument(std::string_view argument) { return Shown(argument, false); }

std::size_t ShownWidth(std::string_view shown) {
  if (!Machine().ConsoleTakesUtf8()) return shown.size();
  std::size_t width = 0;
  for (char c : shown)
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++width;  // not a continuation byte
  return width;
}
