#include "platform/terminal/KeyDecoder.h"

#include <array>
#include <optional>

#include "platform/Cp437.h"

namespace {

constexpr std::uint8_t Esc = 0x1B;

// Scan codes of the keys that make a character.
enum : std::uint8_t {
  ScanEsc = 1,
  ScanBackspace = 14,
  ScanTab = 15,
  ScanEnter = 28,
  ScanSpace = 57,
};

struct CharKey {
  std::uint8_t Scan;
  bool Shifted;
};

// The key of a US keyboard that types each printable ASCII character.
constexpr std::array<CharKey, 128> CharKeys = [] {
  std::array<CharKey, 128> t{};
  auto put = [&t](const char* chars, std::uint8_t firstScan, bool shifted) {
    for (std::uint8_t s = firstScan; *chars; ++chars, ++s) t[static_cast<unsigned char>(*chars)] = {s, shifted};
  };
  put("1234567890-=", 2, false);
  put("!@#$%^&*()_+", 2, true);
  put("qwertyuiop[]", 16, false);
  put("QWERTYUIOP{}", 16, true);
  put("asdfghjkl;'`", 30, false);
  put("ASDFGHJKL:\"~", 30, true);
  put("\\zxcvbnm,./", 43, false);
  put("|ZXCVBNM<>?", 43, true);
  t[' '] = {ScanSpace, false};
  return t;
}();

// Scan code of the letter of a control character 1 to 26.
std::uint8_t LetterScan(std::uint8_t control) { return CharKeys['a' + control - 1].Scan; }

DecodedKey Key(std::size_t consumed, std::uint8_t ch, std::uint8_t scan, std::uint8_t shift = 0) {
  return DecodedKey{consumed, true, KeyStroke{ch, scan}, shift};
}

DecodedKey NoKey(std::size_t consumed) { return DecodedKey{consumed, false, {}, 0}; }

// One byte below 0x80 on its own.
DecodedKey SingleByteKey(std::uint8_t b) {
  switch (b) {
    case 0x08:
    case 0x7F: return Key(1, 0x08, ScanBackspace);
    case 0x09: return Key(1, 0x09, ScanTab);
    case 0x0D: return Key(1, 0x0D, ScanEnter);
    case Esc: return Key(1, Esc, ScanEsc);
    case 0x00: return Key(1, 0x00, 3, ShiftCtrl);   // Ctrl+2
    case 0x1C: return Key(1, b, 43, ShiftCtrl);     // Ctrl+backslash
    case 0x1D: return Key(1, b, 27, ShiftCtrl);     // Ctrl+]
    case 0x1E: return Key(1, b, 7, ShiftCtrl);      // Ctrl+6
    case 0x1F: return Key(1, b, 12, ShiftCtrl);     // Ctrl+-
    default: break;
  }
  if (b < 0x20) return Key(1, b, LetterScan(b), ShiftCtrl);
  const CharKey k = CharKeys[b];
  return Key(1, b, k.Scan, k.Shifted ? ShiftLeftShift : 0);
}

// Alt with a key that has a character: the BIOS gives character 0, the
// digit row its own scan codes, Alt+Tab scan 165.
DecodedKey WithAlt(DecodedKey k, std::size_t consumed) {
  std::uint8_t scan = k.Key.Scan;
  if (scan >= 2 && scan <= 13) scan = static_cast<std::uint8_t>(scan + 118);
  if (scan == ScanTab) scan = 165;
  return Key(consumed, 0, scan, static_cast<std::uint8_t>(k.Shift | ShiftAlt));
}

// Keys that give character 0, with their scan codes plain and with Shift,
// Ctrl and Alt.
struct SpecialKey {
  std::uint8_t Plain, Shifted, Ctrl, Alt;
};
enum SpecialKeyId {
  KeyUp, KeyDown, KeyRight, KeyLeft, KeyHome, KeyEnd, KeyPgUp, KeyPgDn, KeyIns, KeyDel,
  KeyF1, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, KeyF9, KeyF10, KeyF11, KeyF12,
  KeyBackTab,
};
constexpr SpecialKey SpecialKeys[] = {
    {72, 72, 141, 152}, {80, 80, 145, 160}, {77, 77, 116, 157}, {75, 75, 115, 155},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {15, 15, 148, 165},
};

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
DecodedKey Special(std::size_t consumed, int id, int modifier, std::uint8_t extraShift = 0) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  std::uint8_t shift = extraShift;
  if (bits & 1) shift |= ShiftLeftShift;
  if (bits & 2) shift |= ShiftAlt;
  if (bits & 4) shift |= ShiftCtrl;
  const SpecialKey& k = SpecialKeys[id];
  const std::uint8_t scan = (shift & ShiftAlt) ? k.Alt : (shift & ShiftCtrl) ? k.Ctrl : (shift & ShiftLeftShift) ? k.Shifted : k.Plain;
  return Key(consumed, 0, scan, shift);
}

// The key of a final letter, for both ESC [ and ESC O.
std::optional<int> LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A': return KeyUp;
    case 'B': return KeyDown;
    case 'C': return KeyRight;
    case 'D': return KeyLeft;
    case 'H': return KeyHome;
    case 'F': return KeyEnd;
    case 'P': return KeyF1;
    case 'Q': return KeyF2;
    case 'R': return KeyF3;
    case 'S': return KeyF4;
    case 'Z': return KeyBackTab;
    default: return std::nullopt;
  }
}

// The key of ESC [ n ~.
std::optional<int> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return KeyHome;
    case 2: return KeyIns;
    case 3: return KeyDel;
    case 4: case 8: return KeyEnd;
    case 5: return KeyPgUp;
    case 6: return KeyPgDn;
    case 11: case 12: case 13: case 14: case 15: return KeyF1 + (n - 11);
    case 17: case 18: case 19: case 20: case 21: return KeyF6 + (n - 17);
    case 23: return KeyF11;
    case 24: return KeyF12;
    default: return std::nullopt;
  }
}

// Parameters of a control sequence: numbers separated by ';'.
struct Parameters {
  int Values[4] = {0, 0, 0, 0};
  int Count = 0;
  bool Plain = true;  // digits and ';' only
  int operator[](int i) const { return i < Count ? Values[i] : 0; }
};

constexpr std::size_t LongestSequence = 32;

// ESC [ or ESC O and what follows; `start` is the index after the
// introducer.  Returns nothing while the sequence may still go on.
std::optional<DecodedKey> ControlSequence(std::span<const std::uint8_t> in, std::size_t start, bool ss3,
                                          bool complete) {
  // The Linux console's F1 to F5: ESC [ [ A to E.
  if (!ss3 && start < in.size() && in[start] == '[') {
    if (start + 1 >= in.size()) return complete ? std::optional(NoKey(in.size())) : std::nullopt;
    const std::uint8_t f = in[start + 1];
    if (f >= 'A' && f <= 'E') return Special(start + 2, KeyF1 + (f - 'A'), 1);
    return NoKey(start + 2);
  }
  Parameters p;
  std::size_t i = start;
  int value = 0;
  bool inValue = false;
  for (; i < in.size(); ++i) {
    const std::uint8_t b = in[i];
    if (b >= '0' && b <= '9') {
      value = value < 10000 ? value * 10 + (b - '0') : value;
      inValue = true;
    } else if (b == ';') {
      if (p.Count < 4) p.Values[p.Count++] = value;
      value = 0;
      inValue = false;
    } else if (b >= 0x20 && b <= 0x3F) {
      p.Plain = false;  // private markers and intermediates
    } else {
      break;
    }
    if (i - start >= LongestSequence) return NoKey(i + 1);
  }
  if (inValue && p.Count < 4) p.Values[p.Count++] = value;
  if (i >= in.size()) return complete ? std::optional(NoKey(in.size())) : std::nullopt;
  const std::uint8_t final = in[i];
  const std::size_t consumed = i + 1;
  // A byte that cannot end a sequence ends it unknown, and stays unread.
  if (final < 0x40 || final > 0x7E) return NoKey(i);
  if (!p.Plain) return NoKey(consumed);
  if (ss3) {
    // Keypad keys in application mode: Enter and the characters.
    if (final == 'M') return Key(consumed, 0x0D, ScanEnter);
    if (final >= 'j' && final <= 'y') {
      static constexpr char KeypadChars[] = "*+,-./0123456789";
      DecodedKey k = SingleByteKey(static_cast<std::uint8_t>(KeypadChars[final - 'j']));
      k.Consumed = consumed;
      return k;
    }
    if (auto k = LetterKey(final)) return Special(consumed, *k, p[0]);
    return NoKey(consumed);
  }
  if (final == '~') {
    if (auto k = TildeKey(p[0])) return Special(consumed, *k, p[1]);
    return NoKey(consumed);
  }
  if (auto k = LetterKey(final)) {
    // ESC [ 1 ; m X carries the modifier second; ESC [ Z is Shift+Tab.
    const int modifier = p.Count >= 2 ? p[1] : 1;
    return Special(consumed, *k, modifier, *k == KeyBackTab ? ShiftLeftShift : 0);
  }
  return NoKey(consumed);
}

// A character beyond ASCII, as the PC's code with scan code 0 (as the BIOS
// reports a character typed on the numeric keypad with Alt).
DecodedKey WideCharacter(std::span<const std::uint8_t> in, bool utf8, bool complete) {
  const std::uint8_t lead = in[0];
  char32_t c = lead;
  std::size_t length = 1;
  if (utf8) {
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07;
    } else {
      return NoKey(1);
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (k >= in.size()) return complete ? NoKey(in.size()) : NoKey(0);
      if ((in[k] & 0xC0) != 0x80) return NoKey(k);
      c = (c << 6) | (in[k] & 0x3F);
    }
  }
  if (auto code = UnicodeToCp437(c)) return Key(length, *code, 0);
  return NoKey(length);
}

}  // namespace

DecodedKey DecodeKey(std::span<const std::uint8_t> in, bool utf8, bool complete) {
  if (in.empty()) return NoKey(0);
  const std::uint8_t b = in[0];
  if (b >= 0x80) return WideCharacter(in, utf8, complete);
  if (b != Esc) return SingleByteKey(b);

  if (in.size() < 2) return complete ? SingleByteKey(Esc) : NoKey(0);
  const std::uint8_t next = in[1];
  if (next == '[' || next == 'O') {
    if (auto k = ControlSequence(in, 2, next == 'O', complete)) {
      // A sequence that turned out unknown right after its introducer was
      // Alt with '[' or 'O' typed on its own.
      if (!k->HasKey && k->Consumed <= 2) return WithAlt(SingleByteKey(next), 2);
      return *k;
    }
    return NoKey(0);
  }
  // Esc Esc: the first is the Esc key; the second starts what follows.
  if (next == Esc || next >= 0x80) return SingleByteKey(Esc);
  return WithAlt(SingleByteKey(next), 2);
}
