#pragma once
// Date and time stamps of a message.
#include <cstdint>

#include "platform/Platform.h"
#include "platform/ShortString.h"

// Goes between the parts of DateStamp; "/" at start.
extern char DateSeparator;

ShortString<8> DateStamp();                      // MM/DD/YY with DateSeparator, now
ShortString<8> DateStamp(const DateTime& at);     // the same at that moment
ShortString<7> TimeStamp(std::int32_t seconds);   // HH:MM, hours not wrapped
std::int32_t SecondsOfDay();                      // now
std::int32_t SecondsOfDay(const DateTime& at);    // at that moment
