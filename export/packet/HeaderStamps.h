#pragma once
// The date and time of a message header: MM-DD-YY and HH:MM, the forms the
// receiving BBSes parse.
#include <optional>
#include <string_view>

#include "platform/ShortString.h"

// A header date line written as YYYY-MM-DD, MM/DD/YY, MM/DD/YYYY or
// MM-DD-YYYY, in the form MM-DD-YY; none for a line of any other form (the
// first 8 positions of MM-DD-YYYY alone would give the century as the year).
std::optional<ShortString<8>> DateInHeaderForm(std::string_view line);

// Whether the 8 positions read MM-DD-YY with a month and a day of it that
// exist (29 February in years divisible by 4).
bool IsHeaderDate(std::string_view positions);

// Whether the 5 positions read HH:MM, 00:00 to 23:59.
bool IsHeaderTime(std::string_view positions);
