#pragma once
// File-existence test and deletion that never stop the program.
#include "platform/ShortString.h"

bool FileExists(const ShortString<255>& path);
// Deletes the file; returns the DOS error code, which callers may drop.
int EraseFile(const ShortString<255>& path);
