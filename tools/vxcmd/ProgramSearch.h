#pragma once
// Finding the program that a command word names, the way DOS finds one:
// without regard to case, with or without a .COM, .EXE or .BAT ending.
#include <optional>
#include <string>
#include <vector>

// The directories searched, in order: the current directory, each
// directory of the PATH value (an empty element is the current directory;
// null means no PATH), then the interpreter's own directory when known.
std::vector<std::string> SearchDirectories(const char* pathValue, const std::string& ownDirectory);

// The path of the program the word names, or nothing.  A word with a
// directory part ("/" or "\") is looked for in that directory only, any
// other in each of the directories in turn.  In a directory the word is
// tried as written, then without its .COM/.EXE/.BAT ending, or, without
// such an ending, with none, then .COM, .EXE and .BAT; each name first
// exactly, then as any entry equal to it without regard to case (in byte
// order when there are several).  Only a regular file that may be executed
// counts.
std::optional<std::string> FindProgram(const std::string& word, const std::vector<std::string>& directories);
