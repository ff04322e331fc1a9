#pragma once
// The replies in VXPOST as a run finds them: the search pattern, the DOS
// path of an entry, which entries are skipped, and the test whether a file
// is there.  The run and the listing of a run to come share them.
#include <string>
#include <string_view>

#include "platform/ShortString.h"

constexpr std::string_view SourcePattern = "VXPOST\\*.MSG";
constexpr std::string_view SourceDirectory = "VXPOST\\";

// Why the DOS path of a reply cannot carry this name (a DOS separator in
// it, or too long for the path); empty when it can.
std::string UnaddressableBecause(const ShortString<255>& name);

// True when the last search found an entry; false when it answered "file
// not found", "path not found" or "no more files"; any other answer ends
// the run through the run-time error path with that code.
bool SearchFound();

// Whether the entry is there.  A search that fails for any other reason
// than a missing entry ends the run: what is decided on the answer (never
// to add to a waiting archive, above all) must not rest on a guess.
bool Exists(const std::string& path);
