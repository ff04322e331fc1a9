#include "common/OwnDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#ifndef VX_HELPERS_FROM_BIN
#define VX_HELPERS_FROM_BIN "../libexec/vxpack"
#endif

std::string OwnDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

const char* HelperSubdirectory() { return VX_HELPERS_FROM_BIN; }

std::string HelperDirectoryOf(const std::string& programDirectory) {
  if (programDirectory.empty()) return {};
  const std::string installed =
      programDirectory + (programDirectory.back() == '/' ? "" : "/") + HelperSubdirectory();
  struct stat st;
  if (::stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return installed;
  return programDirectory;
}
