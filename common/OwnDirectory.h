#pragma once
// Where the running program lives, so that it can find the programs that
// are installed with it.
#include <string>

// The directory of the running program, from /proc/self/exe ("/" for a
// program in the root); empty when it cannot be read.
std::string OwnDirectory();

// Where vxpack's private helpers (vxcmd, pkzip) are for a program in the
// directory `programDirectory`: the install keeps them in a directory of
// their own (HelperSubdirectory(), reached from the programs' one), out of
// every PATH; the build tree keeps them beside the programs.  The first of
// the two that is a directory; empty when programDirectory is.
std::string HelperDirectoryOf(const std::string& programDirectory);

// The helpers' directory as a path relative to the directory of the
// installed programs ("../libexec/vxpack" for the usual layout).
const char* HelperSubdirectory();
