#include "platform/pkzip/ArchiveAdd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/pkzip/DosName.h"
#include "platform/pkzip/PkzipFailure.h"

namespace {

// zlib's default level: the usual balance of time and size for text.
constexpr zip_uint32_t DeflateLevel = 6;

std::string ErrnoText() { return std::strerror(errno); }

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

struct InputFile {
  std::string Written;    // as on the command line
  std::string EntryName;  // as written, without its directory
  FILE* Stream = nullptr; // open until handed to the archive
  time_t ModTime = 0;
};

// Input files opened before anything is written, so that a missing or
// unreadable one stops the run with the archive untouched.
struct InputFiles {
  std::vector<InputFile> Files;
  ~InputFiles() {
    for (auto& f : Files) {
      if (f.Stream != nullptr) std::fclose(f.Stream);
    }
  }
};

// Holds back the signals that end a process from the terminal or a
// shutdown while the new archive is made, so that a run stopped by one
// first removes its temporary files (on the way out of AddToArchive); the
// signal takes effect when this is gone.
struct HeldSignals {
  sigset_t Previous;
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &Previous);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &Previous, nullptr); }
};

// The temporary file that becomes the archive; removed unless it has.
struct TempFile {
  std::string Path;
  bool Placed = false;
  ~TempFile() {
    if (!Path.empty() && !Placed) ::unlink(Path.c_str());
  }
};

void OpenInput(const std::string& written, InputFiles& inputs) {
  InputFile input{written, BaseName(written)};
  if (input.EntryName.empty()) throw PkzipFailure{written, "no file name"};
  std::optional<std::string> path = ResolveDosName(PosixName(written));
  if (!path) throw PkzipFailure{written, "no such file"};
  input.Stream = std::fopen(path->c_str(), "rbe");
  if (input.Stream == nullptr) throw PkzipFailure{written, ErrnoText()};
  inputs.Files.push_back(input);
  struct stat st;
  if (::fstat(fileno(input.Stream), &st) != 0) throw PkzipFailure{written, ErrnoText()};
  if (S_ISDIR(st.st_mode)) throw PkzipFailure{written, "is a directory"};
  if (!S_ISREG(st.st_mode)) throw PkzipFailure{written, "not a regular file"};
  inputs.Files.back().ModTime = st.st_mtime;
}

void CopyFile(int from, int to, const std::string& what) {
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw PkzipFailure{what, "cannot read the archive: " + ErrnoText()};
    if (got == 0) return;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) throw PkzipFailure{what, "cannot write the new archive: " + ErrnoText()};
      done += put;
    }
  }
}

// Makes the temporary file in the archive's directory, with the old
// archive's mode and contents, or empty with the mode of a new file.
void PrepareTempFile(const std::string& what, const std::string& finalPath, const std::optional<std::string>& oldPath,
                     TempFile& temp) {
  int old = -1;
  struct stat oldStat{};
  if (oldPath) {
    old = ::open(oldPath->c_str(), O_RDONLY | O_CLOEXEC);
    if (old < 0) throw PkzipFailure{what, ErrnoText()};
    if (::fstat(old, &oldStat) != 0 || !S_ISREG(oldStat.st_mode)) {
      ::close(old);
      throw PkzipFailure{what, "not a regular file"};
    }
    if (::access(oldPath->c_str(), W_OK) != 0) {
      ::close(old);
      throw PkzipFailure{what, "the archive is read-only"};
    }
  }
  std::string dir = DirectoryOf(finalPath);
  std::string pattern = dir + "/." + BaseName(finalPath) + ".XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    std::string why = ErrnoText();
    if (old >= 0) ::close(old);
    throw PkzipFailure{what, "cannot create a file in " + dir + ": " + why};
  }
  temp.Path = pattern;
  mode_t mode = 0;
  if (oldPath) {
    mode = oldStat.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  try {
    if (::fchmod(fd, mode) != 0) throw PkzipFailure{what, ErrnoText()};
    if (old >= 0) CopyFile(old, fd, what);
  } catch (...) {
    ::close(fd);
    if (old >= 0) ::close(old);
    throw;
  }
  if (old >= 0) ::close(old);
  if (::close(fd) != 0) throw PkzipFailure{what, "cannot write the new archive: " + ErrnoText()};
}

// Puts one input into the open archive: over the entry of its name (exact
// first, else without regard to case), dropping any other entry that
// matches it without regard to case, or as a new entry.
void PutEntry(zip_t* archive, InputFile& input) {
  zip_source_t* source = zip_source_filep(archive, input.Stream, 0, -1);
  if (source == nullptr) throw PkzipFailure{input.Written, zip_strerror(archive)};
  input.Stream = nullptr;  // the source owns and closes it now

  std::vector<zip_uint64_t> same;
  std::optional<zip_uint64_t> exact;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr || !SameIgnoringCase(name, input.EntryName)) continue;
    same.push_back(static_cast<zip_uint64_t>(i));
    if (input.EntryName == name) exact = static_cast<zip_uint64_t>(i);
  }
  zip_uint64_t index = 0;
  if (!same.empty()) {
    index = exact.value_or(same.front());
    if (zip_file_replace(archive, index, source, 0) != 0) {
      zip_source_free(source);
      throw PkzipFailure{input.Written, zip_strerror(archive)};
    }
    for (zip_uint64_t other : same) {
      if (other != index && zip_delete(archive, other) != 0) throw PkzipFailure{input.Written, zip_strerror(archive)};
    }
    if (!exact && zip_file_rename(archive, index, input.EntryName.c_str(), ZIP_FL_ENC_GUESS) != 0) {
      throw PkzipFailure{input.Written, zip_strerror(archive)};
    }
  } else {
    zip_int64_t added = zip_file_add(archive, input.EntryName.c_str(), source, ZIP_FL_ENC_GUESS);
    if (added < 0) {
      zip_source_free(source);
      throw PkzipFailure{input.Written, zip_strerror(archive)};
    }
    index = static_cast<zip_uint64_t>(added);
  }
  if (zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, DeflateLevel) != 0 ||
      zip_file_set_mtime(archive, index, input.ModTime, 0) != 0) {
    throw PkzipFailure{input.Written, zip_strerror(archive)};
  }
}

void WriteArchive(const std::string& what, const std::string& tempPath, bool fresh, InputFiles& inputs) {
  int code = 0;
  zip_t* archive = zip_open(tempPath.c_str(), fresh ? ZIP_TRUNCATE : ZIP_CHECKCONS, &code);
  if (archive == nullptr) throw PkzipFailure{what, ZipErrorText(code)};
  try {
    for (auto& input : inputs.Files) PutEntry(archive, input);
  } catch (...) {
    zip_discard(archive);
    throw;
  }
  // Writes a file of its own beside the temporary one and renames it over it.
  if (zip_close(archive) != 0) {
    std::string why = zip_strerror(archive);
    zip_discard(archive);
    throw PkzipFailure{what, "cannot write the new archive: " + why};
  }
}

void FlushToDisk(const std::string& path, int flags, const std::string& what, const std::string& doing) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) throw PkzipFailure{what, doing + ": " + ErrnoText()};
  if (::fsync(fd) != 0) {
    std::string why = ErrnoText();
    ::close(fd);
    throw PkzipFailure{what, doing + ": " + why};
  }
  ::close(fd);
}

}  // namespace

void AddToArchive(const std::string& archiveName, const std::vector<std::string>& fileNames) {
  const std::string what = WithDefaultExtension(archiveName);
  const std::string written = PosixName(what);
  const std::optional<std::string> oldPath = ResolveDosName(written);
  const std::string finalPath = oldPath.value_or(written);

  InputFiles inputs;
  for (const auto& name : fileNames) OpenInput(name, inputs);

  HeldSignals held;
  TempFile temp;
  PrepareTempFile(what, finalPath, oldPath, temp);
  WriteArchive(what, temp.Path, !oldPath, inputs);
  FlushToDisk(temp.Path, 0, what, "cannot flush the new archive to the disk");
  if (::rename(temp.Path.c_str(), finalPath.c_str()) != 0) {
    throw PkzipFailure{what, "cannot put the new archive in place: " + ErrnoText()};
  }
  temp.Placed = true;
  FlushToDisk(DirectoryOf(finalPath), O_DIRECTORY, what, "written, but its directory could not be flushed to the disk");
}
