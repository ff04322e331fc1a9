#include "common/Utf8.h"

#include <cstdint>
#include <cstring>

namespace {

// The length of the sequence that begins with `lead`, 0 for a byte that
// begins none; *low and *high bound its second byte.
std::size_t SequenceLength(unsigned char lead, unsigned char* low, unsigned char* high) {
  *low = 0x80;
  *high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) *low = 0xA0;
    if (lead == 0xED) *high = 0x9F;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) *low = 0x90;
    if (lead == 0xF4) *high = 0x8F;
    return 4;
  }
  return 0;
}

}  // namespace

std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, bool* cutShort) {
  *cutShort = false;
  unsigned char low, high;
  const std::size_t length = SequenceLength(static_cast<unsigned char>(text[i]), &low, &high);
  if (length == 0) return 0;
  for (std::size_t j = 1; j < length; ++j) {
    if (i + j >= text.size()) {
      *cutShort = true;
      return 0;
    }
    const auto b = static_cast<unsigned char>(text[i + j]);
    if (b < (j == 1 ? low : 0x80) || b > (j == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

std::size_t AsciiPrefixLength(std::string_view text) {
  // Runs of ASCII, most of any text, are passed over a word at a time:
  // four words while no byte of them has its high bit set; then the rest,
  // under four words, is looked at whole, as its words and the text's last
  // word; only when it is not ASCII alone is it passed over one word, then
  // one byte, at a time.
  constexpr std::uint64_t HighBits = 0x8080808080808080u;
  const auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (end - p >= 32 && ((word(p) | word(p + 8) | word(p + 16) | word(p + 24)) & HighBits) == 0) p += 32;
  if (end - begin >= 8) {
    std::uint64_t rest = word(end - 8);
    for (const char* q = p; end - q >= 8; q += 8) rest |= word(q);
    if ((rest & HighBits) == 0) return text.size();
  }
  while (end - p >= 8 && (word(p) & HighBits) == 0) p += 8;
  while (p != end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return static_cast<std::size_t>(p - begin);
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = AsciiPrefixLength(text); i < text.size(); i += AsciiPrefixLength(text.substr(i))) {
    bool cutShort;
    const std::size_t length = Utf8SequenceAt(text, i, &cutShort);
    if (length == 0) return false;
    i += length;
  }
  return true;
}
