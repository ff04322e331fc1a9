#pragma once
// The operator alert: a red framed box with a beep and a countdown from 3,
// which ends as it reaches 0, about 2.5 seconds later.
#include "platform/ShortString.h"

// Where the alert is shown: as the box wherever somebody can see the
// screen, or only as its line on standard error, for a run nobody watches
// (from cron or a script), which then waits for no countdown.
enum class AlertForm { BoxWhereSeen, LineOnly };

// Shows at most the first 80 characters of text; when halt is set the
// program then ends with exit code 0.
void ShowAlert(const ShortString<255>& text, bool halt, AlertForm form = AlertForm::BoxWhereSeen);
