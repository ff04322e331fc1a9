// pkzip: the archiver that packs files into a zip archive.
//
//   pkzip [-a] archive[.ZIP] file...   add (or replace) files; file=ENTRY
//                                      packs file under the name ENTRY
//   pkzip -v archive[.ZIP]             list the entries
//
// Exit codes: 0 done; 1 a failure ("pkzip: <what>: <why>" on standard
// error, the archive as it was); 2 a wrong command line; 14 a failure for
// want of room on the disk, said and left the same way.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/ArchiverExitCodes.h"
#include "tools/pkzip/ArchiveAdd.h"
#include "tools/pkzip/ArchiveList.h"
#include "tools/pkzip/PkzipFailure.h"

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

const char Usage[] =
    "usage: pkzip [-a] archive[.ZIP] file...   add files, replacing entries of the same name\n"
    "                                          (file=ENTRY: file under the name ENTRY)\n"
    "       pkzip -v archive[.ZIP]             list the archive's entries\n";

enum class Action { Add, List };

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "pkzip: %s\n%s", problem.c_str(), Usage);
  return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit then fails the write, which is reported and cleaned up.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  Action action = Action::Add;
  std::size_t at = 0;
  for (; at < args.size() && args[at].size() > 1 && args[at][0] == '-'; ++at) {
    const std::string& option = args[at];
    if (option == "--") {
      ++at;
      break;
    }
    if (option == "-h" || option == "--help") {
      std::fputs(Usage, stdout);
      return std::fflush(stdout) == 0 ? 0 : ExitFailure;
    }
    if (option == "-a" || option == "-A") {
      action = Action::Add;
    } else if (option == "-v" || option == "-V") {
      action = Action::List;
    } else {
      std::fprintf(stderr, "pkzip: option %s not supported\n", option.c_str());
      return ExitUsage;
    }
  }
  if (at == args.size()) return UsageError("no archive named");
  const std::string archive = args[at++];
  std::vector<std::string> files(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
  try {
    if (action == Action::List) {
      if (!files.empty()) return UsageError("-v takes the archive only");
      ListArchive(archive, stdout);
    } else {
      if (files.empty()) return UsageError("no files to add");
      AddToArchive(archive, files);
    }
  } catch (const PkzipFailure& failure) {
    std::fprintf(stderr, "pkzip: %s: %s\n", failure.What.c_str(), failure.Why.c_str());
    return failure.DiskFull ? ArchiverDiskFull : ExitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "pkzip: %s: not enough memory\n", archive.c_str());
    return ExitFailure;
  }
  return 0;
}
