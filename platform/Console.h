#pragma once
// Console lines on standard output.  Every write is checked: a failed one
// ends the run through the run-time error path.  A Ctrl-C (or stop request)
// recorded since the last write makes the next write print "^C" and a line
// end and end the program with exit code 255.
#include <source_location>
#include <string_view>

// Ends the program as the next console write would when a break is
// recorded: "^C", a line end and exit code 255.  Does nothing otherwise.
void EndOnPendingBreak();
void ConsoleWrite(std::string_view text, std::source_location where = std::source_location::current());
void ConsoleWriteLine(std::string_view text, std::source_location where = std::source_location::current());
