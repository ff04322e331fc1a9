#include "util/Clock.h"

#include "platform/Platform.h"
#include "util/TextHelpers.h"

char DateSeparator = '/';

namespace {

// n with at least two digits.  Those of a date and a time, 0 to 99, are
// written digit by digit: a stamp is made for every message.
template <std::size_t N>
void AppendTwoDigits(ShortString<N>& s, std::int32_t n) {
  if (n < 0 || n > 99) {
    s += IntToText(n).View();
    return;
  }
  const char digits[2] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  s += std::string_view(digits, sizeof digits);  // what fits of them
}

}  // namespace

ShortString<8> DateStamp() { return DateStamp(Machine().Now()); }

ShortString<8> DateStamp(const DateTime& at) {
  ShortString<8> r;
  AppendTwoDigits(r, at.Month);
  r += DateSeparator;
  AppendTwoDigits(r, at.Day);
  r += DateSeparator;
  AppendTwoDigits(r, at.Year % 100);
  return r;
}

ShortString<7> TimeStamp(std::int32_t seconds) {
  std::int32_t minutes = seconds / 60;
  std::int32_t hours = minutes / 60;
  ShortString<7> r;
  AppendTwoDigits(r, hours);
  r += ':';
  AppendTwoDigits(r, minutes - 60 * hours);
  return r;
}

std::int32_t SecondsOfDay() { return SecondsOfDay(Machine().Now()); }

std::int32_t SecondsOfDay(const DateTime& at) { return at.Hour * 3600 + at.Minute * 60 + at.Second; }
