#pragma once
// DOS paths on a POSIX file system.  '\' and '/' both separate components;
// a leading one makes the path absolute, else it is taken from the current
// directory.  Each component is matched to an existing directory entry
// without regard to case, the entry of exactly that name first.
#include <string>
#include <string_view>

// Resolves every component of a DOS path to an existing entry.  The last
// one is kept as written when no entry matches it, so that a file can be
// created under the name the caller gave.  Answers 0 with *host set, or 3
// when a directory on the way does not exist or is not a directory.
// *lastIsPlainFile, when asked for, tells that the last component was
// found as a regular file under exactly its name (not through a link),
// which spares the caller looking at it again.
int ResolveDosPath(std::string_view dosPath, std::string* host, bool* lastIsPlainFile = nullptr);

// The entry of `dir` (a host path) whose name equals `name` without regard
// to case: `name` itself when it exists, else the first such name in byte
// order.  Empty when there is none.
std::string FindEntryIgnoringCase(const std::string& dir, std::string_view name);

inline bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }
