// vxcmd: the command interpreter that runs one command line, "/C" and the
// line, as a DOS program asks its interpreter to.  The first word names the
// program (found as ProgramSearch.h tells), the other words are its
// arguments.  No shell ever sees the line.
//
// Exit codes: the program's own; 128 + the signal that ended it;
// 127 "Bad command or file name" when no program is found (or a
// directory it is looked for in cannot be read); 126 when the
// one found cannot be started; 2 without /C; 0 for an empty command line.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/OwnDirectory.h"
#include "common/StartProgram.h"
#include "common/Words.h"
#include "tools/vxcmd/CommandTail.h"
#include "tools/vxcmd/ProgramSearch.h"

extern char** environ;

namespace {

constexpr int ExitNotFound = 127;
constexpr int ExitCannotStart = 126;
constexpr int ExitUsage = 2;

// Ignores a terminal signal while the program runs, as a shell does, so
// that the program's own outcome is what we report; answers whether the
// signal was at its default on entry (and is to be so for the program).
bool IgnoreWhileWaiting(int signal) {
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal, &ignore, &previous);
  return previous.sa_handler != SIG_IGN;
}

int Run(const std::string& path, const std::vector<std::string>& words) {
  std::vector<std::string> args = words;
  std::vector<char*> argv;
  for (auto& word : args) argv.push_back(word.data());
  argv.push_back(nullptr);

  sigset_t toDefault;
  sigemptyset(&toDefault);
  for (int signal : {SIGINT, SIGQUIT}) {
    if (IgnoreWhileWaiting(signal)) sigaddset(&toDefault, signal);
  }
  pid_t pid = 0;
  int failure = StartProgram(path.c_str(), argv.data(), environ, toDefault, &pid);
  if (failure != 0) {
    std::fprintf(stderr, "vxcmd: %s: %s\n", words[0].c_str(), std::strerror(failure));
    return ExitCannotStart;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "vxcmd: %s: %s\n", words[0].c_str(), std::strerror(errno));
      return ExitCannotStart;
    }
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  auto line = CommandAfterSwitch(std::vector<std::string>(argv + 1, argv + argc));
  if (!line) {
    std::fputs("usage: vxcmd /C command [argument...]\n", stderr);
    return ExitUsage;
  }
  std::vector<std::string> words = SplitWords(*line);
  if (words.empty()) return 0;
  std::optional<std::string> path;
  try {
    path = FindProgram(words[0], SearchDirectories(std::getenv("PATH"), OwnDirectory()));
  } catch (const UnreadableDirectory& unreadable) {
    std::fprintf(stderr, "vxcmd: %s: cannot look for it in %s: %s\n", words[0].c_str(), unreadable.Directory.c_str(),
                 std::strerror(unreadable.Errno));
    return ExitNotFound;
  }
  if (!path) {
    std::fputs("Bad command or file name\n", stderr);
    return ExitNotFound;
  }
  return Run(*path, words);
}
