#include "util/TextHelpers.h"

#include <algorithm>

#include "common/IgnoringCase.h"
#include "common/Utf8.h"

ShortString<255> UpperCase(const ShortString<255>& s) {
  ShortString<255> r = s;
  for (std::size_t i = 0; i < r.Length(); ++i) r[i] = FoldCase(r[i]);
  return r;
}

ShortString<11> IntToText(std::int32_t n) {
  // Worked on the magnitude in 64 bits so that the smallest value has one.
  std::int64_t v = n;
  bool negative = v < 0;
  if (negative) v = -v;
  char digits[11];
  std::size_t len = 0;
  do {
    digits[len++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  ShortString<11> r;
  if (negative) r += '-';
  while (len > 0) r += digits[--len];
  return r;
}

ShortString<255> PadRight(const ShortString<255>& s, char fill, std::uint8_t width) {
  ShortString<255> r = s;
  while (r.Length() < width) r += fill;
  return r;
}

ShortString<255> PadLeft(const ShortString<255>& s, char fill, std::uint8_t width) {
  if (s.Length() >= width) return s;
  ShortString<255> r;
  for (std::size_t i = s.Length(); i < width; ++i) r += fill;
  r += s.View();
  return r;
}

namespace {

// Inserts c so that exactly `after` characters follow it.
void InsertBeforeLast(ShortString<25>& work, std::size_t after, char c) {
  std::string text = work.Str();
  text.insert(text.size() - after, 1, c);
  work = text;
}

}  // namespace

ShortString<25> GroupThousands(std::int32_t n, std::uint8_t width) {
  ShortString<25> work = IntToText(n);
  if (n >= 1000) InsertBeforeLast(work, 3, ',');
  if (n >= 1000000) InsertBeforeLast(work, 7, ',');
  if (width != 0) work = PadLeft(work, ' ', width);
  return work;
}

std::size_t CharacterCut(std::string_view text, std::size_t limit, std::size_t whole) {
  const std::size_t plain = std::min(text.size(), limit);
  std::size_t keep = 0;  // the last character boundary within the limit
  for (std::size_t i = 0; i < text.size();) {
    bool cutShort;
    const std::size_t length = Utf8SequenceAt(text, i, &cutShort);
    if (length == 0) return cutShort && text.size() == whole ? keep : plain;
    i += length;
    if (i <= limit) keep = i;
  }
  return keep;
}
