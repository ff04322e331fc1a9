#pragma once
// Messages for the user.
#include <string>
#include <string_view>

// A message on standard error, as "vxpack: <text>".
void Complain(std::string_view text);

// The text with its control characters written as \xNN, so that a name or
// an argument can be shown as it is without those bytes reaching the
// terminal.
std::string Printable(std::string_view text);
