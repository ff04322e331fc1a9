#include "tools/pkzip/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "tools/pkzip/DosName.h"
#include "tools/pkzip/PkzipFailure.h"

InputFile::~InputFile() {
  if (Fd >= 0) ::close(Fd);
}

void OpenInput(const std::string& argument, InputFile& file) {
  // "FILE=ENTRY" packs FILE under the name ENTRY; "=" is in no DOS name.
  const std::size_t renamed = argument.find('=');
  const std::string written = argument.substr(0, renamed);
  file.Written = written;
  file.EntryName = BaseName(renamed == std::string::npos ? written : argument.substr(renamed + 1));
  if (BaseName(written).empty() || file.EntryName.empty()) throw PkzipFailure{argument, "no file name"};
  std::optional<std::string> path = ResolveDosName(PosixName(written));
  if (!path) throw PkzipFailure{written, "no such file"};
  // A link is not followed, so that nothing from elsewhere is packed in
  // the place of the file named.
  file.Fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (file.Fd < 0 && errno == ELOOP) throw PkzipFailure{written, "a symbolic link, which pkzip does not follow"};
  if (file.Fd < 0) throw PkzipFailure{written, std::strerror(errno)};
  struct stat st;
  if (::fstat(file.Fd, &st) != 0) throw PkzipFailure{written, std::strerror(errno)};
  if (S_ISDIR(st.st_mode)) throw PkzipFailure{written, "is a directory"};
  if (!S_ISREG(st.st_mode)) throw PkzipFailure{written, "not a regular file"};
  file.Mode = st.st_mode & 0777;
  file.ModTime = st.st_mtime;
  file.Size = static_cast<std::uint64_t>(st.st_size);
}

std::size_t ReadInput(InputFile& file, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(file.Fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw PkzipFailure{file.Written, std::strerror(errno)};
  }
}
