#pragma once
// The command tail (the arguments joined by one blank) split into words at
// runs of bytes 0 to 32.
#include "platform/ShortString.h"

int ParamCount();
// Word n, from 1; empty past the count.
ShortString<255> ParamStr(int n);
