#pragma once
// Looking a name up in a directory the way DOS does, without regard to the
// case of ASCII letters, for the programs that run on a file system where
// case matters.
#include <string>
#include <string_view>
#include <vector>

// The names of the entries of `dir` that are `name` but for case, sorted
// by their bytes; none when the directory cannot be read.  Each caller
// picks among several as its own rule says: the first, or none at all.
std::vector<std::string> EntriesIgnoringCase(const std::string& dir, std::string_view name);
