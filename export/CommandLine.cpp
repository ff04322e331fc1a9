#include "export/CommandLine.h"

#include <string_view>

namespace {

bool IsOption(std::string_view a) { return a == "/?" || (!a.empty() && a.front() == '-'); }

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool help = false, version = false, list = false, haveBbsId = false, optionsEnded = false;
  for (const std::string& a : arguments) {
    if (optionsEnded || !IsOption(a)) {
      // Only the first such argument counts; the others are ignored.
      if (!haveBbsId) line.BbsIdArgument = a;
      haveBbsId = true;
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help" || a == "/?") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "--list" || a == "-n") {
      list = true;
    } else if (a == "--private") {
      line.Options.PrivateReplies = true;
    } else if (a == "-q" || a == "--quiet") {
      line.Options.Quiet = true;
    } else if (a == "--pack-again") {
      line.Options.PackAgain = true;
    } else if (a == "--no-headers-file") {
      line.Options.NoHeadersFile = true;
    } else {
      line.What = Request::UsageError;
      line.Error = "unknown option '" + a + "'";
      return line;
    }
  }
  if (help) line.What = Request::Usage;
  else if (version) line.What = Request::Version;
  else if (!haveBbsId) {
    line.What = Request::UsageError;
    line.Error = list ? "--list needs a BBS ID" : "no BBS ID given";
  } else {
    line.What = list ? Request::List : Request::Export;
  }
  return line;
}
