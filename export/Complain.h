#pragma once
// Messages for the user.
#include <string>
#include <string_view>

// A message on standard error, as "vxpack: <text>".
void Complain(std::string_view text);
