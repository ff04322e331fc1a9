#pragma once
// The table of the replies a run takes, as the listing prints it: a row
// each, in columns as wide as the terminal shows their texts.
#include <vector>

#include "export/ListExport.h"

void ShowTable(const std::vector<ListedReply>& replies);
