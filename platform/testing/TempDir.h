#pragma once
// A fresh directory on the real file system for one test, under $TMPDIR
// (else /tmp), removed with everything in it when the test ends; made the
// current directory for the object's life when asked.  Plus small file
// helpers on real paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempDir {
 public:
  enum Mode { Stay, Enter };

  explicit TempDir(Mode mode = Stay) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vxtest.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    Path = pattern;
    ::chmod(Path.c_str(), 0755);  // a test may run a child as another user
    if (mode == Enter) {
      char here[PATH_MAX];
      if (::getcwd(here, sizeof here) == nullptr || ::chdir(Path.c_str()) != 0) std::abort();
      Previous = here;
    }
  }
  ~TempDir() {
    if (!Previous.empty()) (void)!::chdir(Previous.c_str());
    std::error_code ignored;
    // A test may leave a directory without permission to enter or change
    // it.  A link is never followed: it may point anywhere.
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(Path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (it->symlink_status(ignored).type() == fs::file_type::directory) ::chmod(it->path().c_str(), 0755);
    }
    fs::remove_all(Path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& name) const { return Path + "/" + name; }

  std::string Path;

 private:
  std::string Previous;  // the current directory before, when entered
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0755); }

// Sets the modification time (of a link itself, not what it points to) to
// seconds + nanoseconds since the epoch.
inline void SetModified(const std::string& path, std::time_t seconds, long nanoseconds = 0) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}
