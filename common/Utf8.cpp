#include "common/Utf8.h"

std::size_t Utf8SequenceLength(unsigned char lead, unsigned char* low, unsigned char* high) {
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

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char low, high;
    const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[i]), &low, &high);
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t j = 1; j < length; ++j) {
      const auto b = static_cast<unsigned char>(text[i + j]);
      if (b < (j == 1 ? low : 0x80) || b > (j == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}
