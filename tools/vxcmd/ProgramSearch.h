#pragma once
// Finding the program that a command word names, the way DOS finds one:
// without regard to case, with or without a .COM, .EXE or .BAT ending.
#include <optional>
#include <string>
#include <vector>

// The directories searched, in order: the interpreter's own directory when
// known, then each directory of the PATH value (null means no PATH).  The
// current directory is never searched: it is the door directory, which the
// door and its users can write, so a program put there must not run in
// place of the archiver.  That is why an empty or relative PATH element,
// which would name the current directory or one under it, is left out.
std::vector<std::string> SearchDirectories(const char* pathValue, const std::string& ownDirectory);

// The path of the program the word names, or nothing.  A word with a
// directory part ("/" or "\") is looked for in that directory only, any
// other in each of the directories in turn.  In a directory the word is
// tried as written, then without its .COM/.EXE/.BAT ending, or, without
// such an ending, with none, then .COM, .EXE and .BAT; each name first
// exactly, then as any entry equal to it without regard to case (in byte
// order when there are several).  Only a regular file that may be executed
// counts.  Throws UnreadableDirectory when the names of a directory cannot
// be read: the search stops there rather than pass over it, since a
// program of that name found further on may not be the one meant.
struct UnreadableDirectory {
  std::string Directory;
  int Errno = 0;
};
std::optional<std::string> FindProgram(const std::string& word, const std::vector<std::string>& directories);
