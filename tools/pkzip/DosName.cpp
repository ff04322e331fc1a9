#include "tools/pkzip/DosName.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/DirectoryNames.h"
#include "tools/pkzip/PkzipFailure.h"

std::string PosixName(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string BaseName(const std::string& name) {
  std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string WithDefaultExtension(const std::string& name) {
  std::string base = BaseName(name);
  if (base.empty() || base.find('.') != std::string::npos) return name;
  return name + ".ZIP";
}

std::optional<std::string> ResolveDosName(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return path;
  std::string base = BaseName(path);
  if (base.empty() || base == "." || base == "..") return std::nullopt;
  std::string dir = DirectoryOf(path);
  // Several that differ only in case are refused: which one the user meant
  // cannot be told, and archiving the wrong one would pass in silence.
  // The archiver changes nothing before its last name is looked up, so
  // each directory's names are read once for all of them.
  static DirectoryNames listed;
  std::vector<std::string> matches;
  if (const int err = listed.IgnoringCase(dir, base, &matches))
    throw PkzipFailure{path, "its directory cannot be read: " + std::string(std::strerror(err))};
  if (matches.empty()) return std::nullopt;
  if (matches.size() > 1) {
    std::string names;
    for (const auto& m : matches) names += (names.empty() ? "" : ", ") + m;
    throw PkzipFailure{path, "several files match without regard to case (" + names + ")"};
  }
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? matches[0] : path.substr(0, slash + 1) + matches[0];
}
