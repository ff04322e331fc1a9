#include "tools/vxcmd/ProgramSearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "common/DirectoryNames.h"
#include "common/IgnoringCase.h"

namespace {

bool HasProgramEnding(std::string_view name) {
  if (name.size() <= 4) return false;
  std::string_view ending = name.substr(name.size() - 4);
  return SameIgnoringCase(ending, ".com") || SameIgnoringCase(ending, ".exe") || SameIgnoringCase(ending, ".bat");
}

std::vector<std::string> CandidateNames(const std::string& name) {
  if (HasProgramEnding(name)) return {name, name.substr(0, name.size() - 4)};
  return {name, name + ".COM", name + ".EXE", name + ".BAT"};
}

std::string Join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindInDirectory(const std::string& dir, const std::vector<std::string>& candidates) {
  // Read once for all the candidates.
  DirectoryNames listed;
  for (const auto& candidate : candidates) {
    if (std::string exact = Join(dir, candidate); IsExecutableFile(exact)) return exact;
    // Of several that differ only in case, the first that can be run.
    std::vector<std::string> matches;
    if (const int err = listed.IgnoringCase(dir, candidate, &matches)) throw UnreadableDirectory{dir, err};
    for (const auto& entry : matches)
      if (IsExecutableFile(Join(dir, entry))) return Join(dir, entry);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> SearchDirectories(const char* pathValue, const std::string& ownDirectory) {
  std::vector<std::string> dirs;
  if (!ownDirectory.empty()) dirs.push_back(ownDirectory);
  if (pathValue != nullptr) {
    std::string_view rest(pathValue);
    while (true) {
      std::size_t colon = rest.find(':');
      std::string_view element = rest.substr(0, colon);
      if (!element.empty() && element.front() == '/') dirs.emplace_back(element);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return dirs;
}

std::optional<std::string> FindProgram(const std::string& word, const std::vector<std::string>& directories) {
  std::string path = word;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    std::string name = path.substr(slash + 1);
    if (name.empty()) return std::nullopt;
    return FindInDirectory(slash == 0 ? "/" : path.substr(0, slash), CandidateNames(name));
  }
  if (word.empty()) return std::nullopt;
  for (const auto& dir : directories) {
    if (auto found = FindInDirectory(dir, CandidateNames(word))) return found;
  }
  return std::nullopt;
}
