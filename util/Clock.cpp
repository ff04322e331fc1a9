#include "util/Clock.h"

#include "platform/Platform.h"
#include "util/TextHelpers.h"

char DateSeparator = '/';

namespace {

ShortString<255> TwoDigits(std::int32_t n) { return PadLeft(IntToText(n), '0', 2); }

}  // namespace

ShortString<8> DateStamp() {
  DateTime now = Machine().Now();
  ShortString<255> r = TwoDigits(now.Month);
  r += DateSeparator;
  r += TwoDigits(now.Day).View();
  r += DateSeparator;
  r += TwoDigits(now.Year % 100).View();
  return r;
}

ShortString<7> TimeStamp(std::int32_t seconds) {
  std::int32_t minutes = seconds / 60;
  std::int32_t hours = minutes / 60;
  ShortString<255> r = TwoDigits(hours);
  r += ':';
  r += TwoDigits(minutes - 60 * hours).View();
  return r;
}

std::int32_t SecondsOfDay() {
  DateTime now = Machine().Now();
  return now.Hour * 3600 + now.Minute * 60 + now.Second;
}
