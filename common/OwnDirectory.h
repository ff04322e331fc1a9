#pragma once
// Where the running program lives, so that it can find the programs that
// are installed beside it.
#include <string>

// The directory of the running program, from /proc/self/exe ("/" for a
// program in the root); empty when it cannot be read.
std::string OwnDirectory();
