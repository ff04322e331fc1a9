#include "platform/ShownText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "common/Utf8.h"
#include "platform/Cp437.h"
#include "platform/Platform.h"

namespace {

// C0, DEL, and where the console is not UTF-8 the C1 range, which some
// terminals of an 8-bit character set take for controls (0x9B starts an
// escape sequence).  In UTF-8 those bytes are no character by themselves.
bool IsControl(std::uint8_t b, bool utf8) { return b < 0x20 || b == 0x7F || (!utf8 && b >= 0x80 && b < 0xA0); }

// A C1 control written in UTF-8 (U+0080 to U+009F), which a terminal may
// take for a control as well.
bool IsUtf8Control(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && static_cast<std::uint8_t>(text[i]) == 0xC2 &&
         static_cast<std::uint8_t>(text[i + 1]) < 0xA0;
}

void AppendEscaped(std::string& shown, std::uint8_t b) {
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
  shown += escaped;
}

// A character every console shows as it is.
bool IsPlainAscii(char c) { return c >= 0x20 && c < 0x7F; }

std::string Shown(std::string_view text, bool translate) {
  // The usual name, all plain characters, is shown as it is.
  if (std::all_of(text.begin(), text.end(), IsPlainAscii)) return std::string(text);
  const bool utf8 = Machine().ConsoleTakesUtf8();
  // A door that writes UTF-8 has its text shown as written.  A text in the
  // PC's character set is almost never valid UTF-8 by chance: its accented
  // letters would have to follow box-drawing characters.
  const bool translated = utf8 && translate && !IsValidUtf8(text);
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (IsControl(b, utf8)) {
      AppendEscaped(shown, b);
    } else if (utf8 && !translated && IsUtf8Control(text, i)) {
      AppendEscaped(shown, b);
      AppendEscaped(shown, static_cast<std::uint8_t>(text[++i]));
    } else if (b >= 0x80 && translated) {
      AppendUtf8(shown, Cp437ToUnicode(b));
    } else {
      shown += text[i];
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
