#include "common/EntriesIgnoringCase.h"

#include <dirent.h>

#include <algorithm>

#include "common/IgnoringCase.h"

std::vector<std::string> EntriesIgnoringCase(const std::string& dir, std::string_view name) {
  std::vector<std::string> matches;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (SameIgnoringCase(e->d_name, name)) matches.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(matches.begin(), matches.end());
  return matches;
}
