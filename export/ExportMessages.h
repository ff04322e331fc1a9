#pragma once
// The export run over all source messages, and the program's main sequence.
#include "util/ShortString.h"

void ExportMessages(const ShortString<255>& bbsIdArgument);
// Start-up and main sequence; returns the exit code.
int VxpackMain();
