#pragma once
// What the command line asks for.  An argument that begins with "-" (and
// "/?") is an option wherever it stands, up to "--", after which every
// argument is a plain one; the first plain argument is the BBS ID, and any
// after it are ignored.
#include <string>
#include <vector>

#include "export/RunOptions.h"

enum class Request {
  Usage,       // -h, --help or /?
  Version,     // --version
  Export,      // a BBS ID: the export run
  List,        // --list or -n with a BBS ID: what a run would do
  UsageError,  // no argument, an unknown option, or options without a BBS ID
};

struct CommandLine {
  Request What = Request::Usage;
  std::string BbsIdArgument;  // as given, for Export and List
  std::string Error;          // what is wrong, for UsageError
  RunOptions Options;         // for Export and List
};

CommandLine ReadCommandLine(const std::vector<std::string>& arguments);
