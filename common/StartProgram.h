#pragma once
// Starting a program as a child process with the fewest system calls: the
// child shares this process's memory until its exec, as posix_spawn's does,
// but it resets only the signals it is told to, where posix_spawn looks at
// every signal there is (some 120 calls a start).
#include <csignal>
#include <sys/types.h>

// Starts the program at `path` with `argv` and `envp` (each ending in a
// null pointer).  The signals in `toDefault` start at their default action
// (the others keep a handler's reset by the exec, or stay ignored), and
// none is blocked.  Answers 0 with *pid set, or the errno that kept the
// program from starting, the child then already reaped.
int StartProgram(const char* path, char* const argv[], char* const envp[], const sigset_t& toDefault, pid_t* pid);
