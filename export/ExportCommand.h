#pragma once
// The program's main sequence: start-up, the command line, the export.
#include <string>

// The main sequence after start-up: the command line, the check for
// VXPOST, the export.  Returns the exit code.
int ExportCommand();
// Start-up and main sequence; returns the exit code.
int VxpackMain();
// What the program prints for --help: the banner with the version, then
// how it is called.
std::string UsageText();
