// Files of the Linux platform: handles are file descriptors, and only
// regular files are ever opened.
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DosErrors.h"
#include "platform/posix/ErrnoToDos.h"
#include "platform/posix/PosixPaths.h"
#include "platform/posix/PosixPlatform.h"

namespace {

// A write through a handle that is open, but for reading only, is refused
// access; a handle that is not open at all is an invalid one.
int WriteFailure(FileHandle h, int err) {
  if (err == EBADF && ::fcntl(h, F_GETFL) != -1) return DosAccessDenied;
  return DosCodeFromErrno(err, IoKind::Write);
}

}  // namespace

int PosixPlatform::Open(const std::string& path, FileAccess access, FileHandle* handle) {
  std::string host;
  bool plainFile = false;
  if (int rc = ResolveDosPath(path, &host, &plainFile)) return rc;
  // Anything that exists and is not a regular file is turned away before it
  // is opened, so that no device is ever touched.
  struct stat st;
  if (!plainFile && ::stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return DosAccessDenied;
  int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
    case FileAccess::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd;
  do fd = ::open(host.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosCodeFromErrno(errno, IoKind::Open);
  // The entry may have changed between the look and the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return DosAccessDenied;
  }
  // Of the status flags only O_NONBLOCK was set: clearing them all clears
  // it without asking for them first.
  ::fcntl(fd, F_SETFL, 0);
  *handle = fd;
  return DosOk;
}

int PosixPlatform::Read(FileHandle h, void* buffer, std::size_t n, std::size_t* got) {
  auto* at = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < n) {
    ssize_t done = ::read(h, at + total, n - total);
    if (done < 0) {
      if (errno == EINTR) continue;
      *got = total;
      return DosCodeFromErrno(errno, IoKind::Read);
    }
    if (done == 0) break;
    total += static_cast<std::size_t>(done);
  }
  *got = total;
  return DosOk;
}

int PosixPlatform::Write(FileHandle h, const void* data, std::size_t n) {
  auto* at = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t done = ::write(h, at, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return WriteFailure(h, errno);
    }
    if (done == 0) return RtDiskWriteError;
    at += done;
    n -= static_cast<std::size_t>(done);
  }
  return DosOk;
}

int PosixPlatform::Seek(FileHandle h, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return DosCodeFromErrno(EINVAL, IoKind::Other);
  if (::lseek(h, static_cast<off_t>(offset), SEEK_SET) < 0) return DosCodeFromErrno(errno, IoKind::Other);
  return DosOk;
}

int PosixPlatform::Size(FileHandle h, std::uint64_t* size) {
  struct stat st;
  if (::fstat(h, &st) != 0) return DosCodeFromErrno(errno, IoKind::Other);
  *size = static_cast<std::uint64_t>(st.st_size);
  return DosOk;
}

int PosixPlatform::Truncate(FileHandle h, std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(INT64_MAX)) return DosCodeFromErrno(EFBIG, IoKind::Write);
  int rc;
  do rc = ::ftruncate(h, static_cast<off_t>(size));
  while (rc != 0 && errno == EINTR);
  // ftruncate answers EINVAL for a descriptor that is not open for writing.
  if (rc != 0) return WriteFailure(h, errno == EINVAL ? EBADF : errno);
  return DosOk;
}

int PosixPlatform::Sync(FileHandle h) {
  int rc;
  do rc = ::fsync(h);
  while (rc != 0 && errno == EINTR);
  return rc == 0 ? DosOk : DosCodeFromErrno(errno, IoKind::Write);
}

int PosixPlatform::SyncDirectoryOf(const std::string& path) {
  std::string host;
  if (int rc = ResolveDosPath(path, &host)) return rc;
  std::size_t slash = host.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : host.substr(0, slash == 0 ? 1 : slash);
  int fd;
  do fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosCodeFromErrno(errno, IoKind::Write);
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  // A file system that cannot flush a directory answers EINVAL; there is
  // nothing more to be done for it.
  const int err = rc != 0 && errno != EINVAL ? errno : 0;
  ::close(fd);
  return err == 0 ? DosOk : DosCodeFromErrno(err, IoKind::Write);
}

int PosixPlatform::Close(FileHandle h) {
  // The descriptor is gone after close() even when it reports EINTR, so
  // that is not retried; an I/O error here is data that never reached the
  // disk.
  if (::close(h) != 0 && errno != EINTR) return DosCodeFromErrno(errno, IoKind::Write);
  return DosOk;
}

int PosixPlatform::Delete(const std::string& path) {
  std::string host;
  bool plainFile = false;
  if (int rc = ResolveDosPath(path, &host, &plainFile)) return rc;
  struct stat st;
  if (!plainFile && ::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return DosAccessDenied;
  if (::unlink(host.c_str()) != 0) return DosCodeFromErrno(errno, IoKind::Other);
  return DosOk;
}
