#pragma once
// File-existence test and deletion that never stop the program.
#include <string_view>

#include "platform/ShortString.h"

bool FileExists(const ShortString<255>& path);
// Deletes the file (its path cut to the first 79 characters, as a DOS
// path is); returns the DOS error code, which callers may drop.
int EraseFile(std::string_view path);
