#include "platform/posix/PosixPaths.h"

#include <dirent.h>
#include <sys/stat.h>

#include "common/IgnoringCase.h"
#include "platform/DosErrors.h"
#include "platform/posix/Wildcard.h"

namespace {

std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// FindEntryIgnoringCase, and the kind of the entry of exactly that name
// (its lstat mode, 0 when there is none), which spares looking again.
std::string FindEntry(const std::string& dir, std::string_view name, mode_t* exactMode) {
  struct stat st;
  std::string exact = Join(dir, name);
  *exactMode = 0;
  if (::lstat(exact.c_str(), &st) == 0) {
    *exactMode = st.st_mode;
    return std::string(name);
  }
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (const dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (SameIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

}  // namespace

std::string FindEntryIgnoringCase(const std::string& dir, std::string_view name) {
  mode_t mode;
  return FindEntry(dir, name, &mode);
}

int ResolveDosPath(std::string_view dosPath, std::string* host, bool* lastIsPlainFile) {
  if (lastIsPlainFile != nullptr) *lastIsPlainFile = false;
  bool absolute = !dosPath.empty() && IsDosSeparator(dosPath.front());
  std::string path = absolute ? "/" : "";
  std::size_t pos = 0;
  while (pos < dosPath.size()) {
    std::size_t end = pos;
    while (end < dosPath.size() && !IsDosSeparator(dosPath[end])) ++end;
    std::string_view component = dosPath.substr(pos, end - pos);
    pos = end;
    while (pos < dosPath.size() && IsDosSeparator(dosPath[pos])) ++pos;
    if (component.empty()) continue;
    bool last = pos >= dosPath.size();
    std::string dir = path.empty() ? "." : path;
    mode_t mode = 0;
    std::string found = FindEntry(dir, component, &mode);
    if (found.empty()) {
      if (!last) return DosPathNotFound;
      found = component;
    }
    path = path.empty() ? found : Join(path, found);
    if (!last && !S_ISDIR(mode) && !IsDirectory(path)) return DosPathNotFound;
    if (last && lastIsPlainFile != nullptr) *lastIsPlainFile = S_ISREG(mode);
  }
  *host = path.empty() ? "." : path;
  return DosOk;
}
