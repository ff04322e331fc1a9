#include "platform/Cp437.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// Codes 0x00 to 0x1F and 0x7F to 0xFF; 0x20 to 0x7E are ASCII.
constexpr char16_t LowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char16_t HighGlyphs[129] = {
    0x2302,  // 0x7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Codes by the line-drawing shape they share; the ACS letter and the ASCII
// stand-in of each group.
struct LineGroup {
  const char* Codes;
  char Acs;
  char Ascii;
};
constexpr LineGroup LineGroups[] = {
    {"\xC4", 'q', '-'},
    {"\xCD", 'q', '='},
    {"\xB3\xBA", 'x', '|'},
    {"\xDA\xC9\xD5\xD6", 'l', '+'},
    {"\xBF\xBB\xB8\xB7", 'k', '+'},
    {"\xC0\xC8\xD4\xD3", 'm', '+'},
    {"\xD9\xBC\xBE\xBD", 'j', '+'},
    {"\xC3\xCC\xC6\xC7", 't', '+'},
    {"\xB4\xB9\xB5\xB6", 'u', '+'},
    {"\xC1\xCA\xCF\xD0", 'v', '+'},
    {"\xC2\xCB\xD1\xD2", 'w', '+'},
    {"\xC5\xCE\xD7\xD8", 'n', '+'},
    {"\xB0", 'h', '#'},
    {"\xB1\xB2", 'a', '#'},
    {"\xDB", '0', '#'},
    {"\xDC\xDD\xDE\xDF", 0, '#'},
};

// Other symbols the VT100 set has.
constexpr std::pair<std::uint8_t, char> AcsSymbols[] = {
    {0x04, '`'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'},
    {0x9C, '}'}, {0xF9, '~'}, {0xFA, '~'}, {0xFE, '~'}, {0x18, '-'}, {0x19, '.'},
    {0x1A, '+'}, {0x1B, ','},
};

const LineGroup* GroupOf(std::uint8_t code) {
  if (code < 0xB0) return nullptr;
  for (const LineGroup& g : LineGroups)
    if (std::strchr(g.Codes, static_cast<char>(code)) != nullptr) return &g;
  return nullptr;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) {
  if (code < 0x20) return LowGlyphs[code];
  if (code < 0x7F) return code;
  return HighGlyphs[code - 0x7F];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  // Built once: every code's character, sorted for a binary search.
  static const auto table = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = {Cp437ToUnicode(static_cast<std::uint8_t>(c)), static_cast<std::uint8_t>(c)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, std::uint8_t>{character, 0});
  if (it == table.end() || it->first != character) return std::nullopt;
  return it->second;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char Cp437ToAcs(std::uint8_t code) {
  if (const LineGroup* g = GroupOf(code)) return g->Acs;
  for (const auto& [c, letter] : AcsSymbols)
    if (c == code) return letter;
  return 0;
}

char Cp437ToAscii(std::uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
  if (code == 0x00 || code == 0xFF) return ' ';
  if (const LineGroup* g = GroupOf(code)) return g->Ascii;
  return '?';
}
