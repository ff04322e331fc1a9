#pragma once
// Messages for the user.
#include <initializer_list>
#include <string>
#include <string_view>

// A message on standard error, as "vxpack: <text>", the text given whole
// or in pieces, in one write.
void Complain(std::string_view text);
void Complain(std::initializer_list<std::string_view> pieces);
