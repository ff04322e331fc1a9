#pragma once
// A fresh directory under /tmp for tests of the Linux platform, made the
// current directory for the life of the object and removed with all it
// holds afterwards.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

class ScratchDirectory {
 public:
  ScratchDirectory() {
    char tmpl[] = "/tmp/vx-test-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    Path = tmpl;
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) std::abort();
    Previous = here;
    if (::chdir(Path.c_str()) != 0) std::abort();
  }
  ~ScratchDirectory() {
    (void)!::chdir(Previous.c_str());
    // Put write permission back first so that nothing is left behind.
    ::nftw(
        Path.c_str(),
        [](const char* p, const struct stat*, int type, FTW*) {
          if (type != FTW_SL && type != FTW_SLN) (void)::chmod(p, 0700);
          return 0;
        },
        16, FTW_PHYS);
    ::nftw(Path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p), 0; }, 16,
           FTW_DEPTH | FTW_PHYS);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Paths are relative to the scratch directory.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }
  static void MakeDir(const std::string& path) { ::mkdir(path.c_str(), 0755); }
  // Sets the modification time to seconds + nanoseconds since the epoch.
  static void SetModified(const std::string& path, std::time_t seconds, long nanoseconds = 0) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }

  std::string Path;

 private:
  std::string Previous;
};
