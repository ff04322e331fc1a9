#pragma once
// A message for the user on standard error, as "vxpack: <text>".
#include <string_view>

void Complain(std::string_view text);
