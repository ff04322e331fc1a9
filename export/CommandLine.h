#pragma once
// What the command line asks for.  An argument that begins with "-" (and
// "/?") is an option wherever it stands; the first other argument is the
// BBS ID, and any after it are ignored.
#include <string>
#include <vector>

// Exit code of a command line that asks for nothing the program knows.
constexpr int ExitUsageError = 2;

enum class Request {
  Usage,       // no argument, -h, --help or /?
  Version,     // --version
  Export,      // a BBS ID: the export run
  UsageError,  // an unknown option
};

struct CommandLine {
  Request What = Request::Usage;
  std::string BbsIdArgument;  // as given, for Export
  std::string Error;          // what is wrong, for UsageError
};

CommandLine ReadCommandLine(const std::vector<std::string>& arguments);
