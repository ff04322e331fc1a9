#include "tools/pkzip/ArchiveAdd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "common/IgnoringCase.h"
#include "tools/pkzip/DosName.h"
#include "tools/pkzip/PackedFile.h"
#include "tools/pkzip/PkzipFailure.h"

namespace {

// The level the inputs are deflated at, should libzip deflate them anew.
constexpr zip_uint32_t DeflateLevel = 6;

std::string ErrnoText() { return std::strerror(errno); }

// Holds back the signals that end a process from the terminal or a
// shutdown while the new archive is on its way to the disk, so that a run
// stopped by one first removes its temporary file; the signal takes effect
// when this is gone.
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

// Reads the whole of the old archive, which must be a writable regular
// file; its mode is kept for the new one.
std::string ReadOldArchive(const std::string& what, const std::string& path, mode_t& mode) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PkzipFailure{what, ErrnoText()};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw PkzipFailure{what, "not a regular file"};
  }
  if (::access(path.c_str(), W_OK) != 0) {
    ::close(fd);
    throw PkzipFailure{what, "the archive is read-only"};
  }
  mode = st.st_mode & 07777;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::string why = ErrnoText();
      ::close(fd);
      throw PkzipFailure{what, "cannot read the archive: " + why};
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// Puts one input into the open archive: over the entry of its name (exact
// first, else without regard to case), dropping any other entry that
// matches it without regard to case, or as a new entry.
void PutEntry(zip_t* archive, PackedFile& input) {
  zip_source_t* source = PackedSource(archive, input);
  if (source == nullptr) throw PkzipFailure{input.Written, zip_strerror(archive)};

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

std::string SourceText(zip_source_t* source) { return zip_error_strerror(zip_source_error(source)); }

// Builds the new archive in memory from the old one's bytes (none for a new
// archive) and the inputs, and answers the memory source that holds it.
// Working in memory leaves every file alone until the archive is complete,
// and the writing to the disk to us.
zip_source_t* BuildArchive(const std::string& what, const std::string& oldBytes, bool fresh, std::deque<PackedFile>& inputs) {
  zip_error_t error;
  zip_error_init(&error);
  // libzip takes the old bytes over: once the new archive is written, the
  // buffer source may pass them on to the new data or free them itself.
  void* old = nullptr;
  if (!oldBytes.empty()) {
    old = std::malloc(oldBytes.size());
    if (old == nullptr) throw PkzipFailure{what, "not enough memory"};
    std::memcpy(old, oldBytes.data(), oldBytes.size());
  }
  zip_source_t* memory = zip_source_buffer_create(old, oldBytes.size(), 1, &error);
  if (memory == nullptr) {  // only for want of memory; the copy is left to the exit
    std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw PkzipFailure{what, why};
  }
  zip_t* archive = zip_open_from_source(memory, fresh ? ZIP_TRUNCATE : ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    zip_source_free(memory);
    throw PkzipFailure{what, why};
  }
  zip_error_fini(&error);
  zip_source_keep(memory);  // for reading the result once the archive is closed
  try {
    for (auto& input : inputs) PutEntry(archive, input);
  } catch (...) {
    zip_discard(archive);
    zip_source_free(memory);
    throw;
  }
  if (zip_close(archive) != 0) {
    std::string why = zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(memory);
    throw PkzipFailure{what, "cannot make the new archive: " + why};
  }
  return memory;
}

// Frees the memory source when it goes.
struct SourceRef {
  zip_source_t* Source;
  ~SourceRef() { zip_source_free(Source); }
};

// Answers 0 or the errno of the failed write.
int WriteAll(int fd, const char* data, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    ssize_t put = ::write(fd, data + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

// Copies the archive from the memory source into the open file.
void CopyOut(const std::string& what, zip_source_t* memory, int fd) {
  if (zip_source_open(memory) != 0) throw PkzipFailure{what, SourceText(memory)};
  std::vector<char> buffer(std::size_t{1} << 18);
  std::string failure;
  for (zip_int64_t got; failure.empty() && (got = zip_source_read(memory, buffer.data(), buffer.size())) != 0;) {
    if (got < 0) {
      failure = SourceText(memory);
    } else if (int error = WriteAll(fd, buffer.data(), static_cast<std::size_t>(got)); error != 0) {
      failure = std::string("cannot write the new archive: ") + std::strerror(error);
    }
  }
  zip_source_close(memory);
  if (!failure.empty()) throw PkzipFailure{what, failure};
}

void FlushDirectory(const std::string& dir, const std::string& what) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0 || ::fsync(fd) != 0) {
    std::string why = ErrnoText();
    if (fd >= 0) ::close(fd);
    throw PkzipFailure{what, "written, but its directory could not be flushed to the disk: " + why};
  }
  ::close(fd);
}

// Writes the archive into a new file beside the final one, flushes it to
// the disk and only then renames it to the final name, so that the final
// name holds the old archive or the whole new one, whatever happens.
void PlaceArchive(const std::string& what, const std::string& finalPath, zip_source_t* memory, mode_t mode) {
  HeldSignals held;
  TempFile temp;
  const std::string dir = DirectoryOf(finalPath);
  std::string pattern = dir + "/." + BaseName(finalPath) + ".XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw PkzipFailure{what, "cannot create a file in " + dir + ": " + ErrnoText()};
  temp.Path = pattern;
  auto fail = [&](const std::string& doing) {
    std::string why = ErrnoText();
    ::close(fd);
    throw PkzipFailure{what, doing + ": " + why};
  };
  try {
    CopyOut(what, memory, fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::fchmod(fd, mode) != 0) fail("cannot set the new archive's mode");
  if (::fsync(fd) != 0) fail("cannot flush the new archive to the disk");
  if (::close(fd) != 0) throw PkzipFailure{what, "cannot write the new archive: " + ErrnoText()};
  if (::rename(temp.Path.c_str(), finalPath.c_str()) != 0) {
    throw PkzipFailure{what, "cannot put the new archive in place: " + ErrnoText()};
  }
  temp.Placed = true;
  FlushDirectory(dir, what);
}

}  // namespace

void AddToArchive(const std::string& archiveName, const std::vector<std::string>& fileNames) {
  const std::string what = WithDefaultExtension(archiveName);
  const std::string written = PosixName(what);
  const std::optional<std::string> oldPath = ResolveDosName(written);

  // Every input is read and deflated before anything is written, so that a
  // missing or unreadable one stops the run with the archive untouched.
  std::deque<PackedFile> inputs;
  for (const auto& name : fileNames) PackFile(name, inputs.emplace_back());

  mode_t mode = 0;
  std::string oldBytes;
  if (oldPath) {
    oldBytes = ReadOldArchive(what, *oldPath, mode);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  SourceRef archive{BuildArchive(what, oldBytes, !oldPath, inputs)};
  PlaceArchive(what, oldPath.value_or(written), archive.Source, mode);
}
