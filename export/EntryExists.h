#pragma once
// Existence tests whose answer may be trusted with a decision: a search
// that fails for any other reason than a missing entry ends the run with
// its code, instead of passing for "not there".
#include <string>

#include "platform/DirSearch.h"

// True when the search found an entry; false when it answered "file not
// found", "path not found" or "no more files"; any other answer ends the
// run through the run-time error path with that code.
bool SearchFound();

// Whether the entry of this DOS path is there (a file or a directory).
bool EntryExists(const std::string& path);

// The entry of this DOS path, when it is there, into rec.
bool LookUpEntry(const std::string& path, SearchRec& rec);
