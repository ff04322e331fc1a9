#pragma once
// The operator alert: a red framed box with a beep and a 3-second countdown.
#include "platform/ShortString.h"

// Shows at most the first 80 characters of text; when halt is set the
// program then ends with exit code 0.
void ShowAlert(const ShortString<255>& text, bool halt);
