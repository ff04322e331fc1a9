// Files of the Linux platform: handles are file descriptors, and only
// regular files are ever opened.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/DosErrors.h"
#include "platform/posix/ErrnoToDos.h"
#include "platform/posix/PosixDosState.h"
#include "platform/posix/PosixPaths.h"
#include "platform/posix/PosixPlatform.h"

namespace {

// A write through a handle that is open, but for reading only, is refused
// access; a handle that is not open at all is an invalid one.
int WriteFailure(FileHandle h, int err) {
  if (err == EBADF && ::fcntl(h, F_GETFL) != -1) return DosAccessDenied;
  return DosCodeFromErrno(err, IoKind::Write);
}

// Reads until n bytes are in or the file ends, through readSome(at, count,
// done) (read or pread), taking an interrupted call up again.
template <typename ReadSome>
int ReadFully(char* at, std::size_t n, std::size_t* got, ReadSome readSome) {
  std::size_t total = 0;
  while (total < n) {
    ssize_t done = readSome(at + total, n - total, total);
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

// Writes all n bytes through writeSome(at, count, done) (write or pwrite),
// or fails; a write that puts nothing down is a full disk.
template <typename WriteSome>
int WriteFully(FileHandle h, const char* at, std::size_t n, WriteSome writeSome) {
  std::size_t total = 0;
  while (total < n) {
    ssize_t done = writeSome(at + total, n - total, total);
    if (done < 0) {
      if (errno == EINTR) continue;
      return WriteFailure(h, errno);
    }
    if (done == 0) return RtDiskWriteError;
    total += static_cast<std::size_t>(done);
  }
  return DosOk;
}

FileIdentity IdentityFromStat(const struct stat& st) {
  FileIdentity id;
  id.Kind = S_ISREG(st.st_mode) ? EntryKind::Regular : S_ISLNK(st.st_mode) ? EntryKind::Link : EntryKind::Other;
  id.Size = static_cast<std::uint64_t>(st.st_size);
  id.Inode = static_cast<std::uint64_t>(st.st_ino);
  id.ModifiedNs = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                  static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  return id;
}

// At most this many closed read-only descriptors wait: enough for a batch
// of replies' sources, whose flush lets them go anyway.
constexpr std::size_t MostClosedReaders = 256;

// A quarter of the limit on open files, so that the rest stays free for
// every other open.
std::size_t RoomForClosedReaders() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
  if (limit.rlim_cur == RLIM_INFINITY) return MostClosedReaders;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), 1, MostClosedReaders);
}

// Closes the descriptors first..last: in one call where the kernel has one
// for it, else one by one.  They were open for reading only, so a failure
// to close one loses nothing.
void CloseRun(int first, int last) {
#ifdef SYS_close_range
  if (first < last && ::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) == 0)
    return;
#endif
  for (int fd = first; fd <= last; ++fd) (void)::close(fd);
}

// The directory that holds the host path.
std::string DirectoryOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? "." : host.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

void LetGoOfClosedReaders(PosixDosState& dos) {
  std::vector<int>& waiting = dos.Closing.Waiting;
  if (waiting.empty()) return;
  std::sort(waiting.begin(), waiting.end());
  for (std::size_t i = 0; i < waiting.size();) {
    std::size_t j = i;
    while (j + 1 < waiting.size() && waiting[j + 1] == waiting[j] + 1) ++j;
    CloseRun(waiting[i], waiting[j]);
    i = j + 1;
  }
  for (int fd : waiting) {
    dos.Closing.IsClosed[static_cast<std::size_t>(fd)] = false;
    dos.ReadOnly[static_cast<std::size_t>(fd)] = false;
  }
  waiting.clear();
}

int PosixPlatform::Open(const std::string& path, FileAccess access, FileHandle* handle) {
  const bool creates = access == FileAccess::CreateTruncate || access == FileAccess::CreateNew;
  const LastComponent last = creates ? LastComponent::LookAgain : LastComponent::MayRemember;
  for (bool again = false;; again = true) {
    ResolvedPath& r = Dos->Resolved;
    if (int rc = ResolveDosPath(path, &r, &Dos->Paths, last)) return rc;
    // Anything that exists and is not a regular file is turned away before
    // it is opened, so that no device is ever touched; a symbolic link is
    // turned away whatever it points to, since what the door directory
    // holds may have been put there to make the run write elsewhere.
    struct stat st;
    if (!r.LastIsPlainFile && LookAtLast(r, &st) == 0 && !S_ISREG(st.st_mode)) return DosAccessDenied;
    // A file that is not there is not opened to be told so.
    if (!creates && r.LastLooked && r.LastStat.st_mode == 0) {
      Dos->Missing.Note(path, r, DosFileNotFound, Dos->Paths);
      return DosFileNotFound;
    }
    // O_NONBLOCK keeps the open of a FIFO put there meanwhile from waiting;
    // on the regular file that is then checked for it changes nothing, so
    // it stays set.  O_NOFOLLOW refuses a link put there meanwhile.
    int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    switch (access) {
      case FileAccess::Read: flags |= O_RDONLY; break;
      case FileAccess::ReadWrite: flags |= O_RDWR; break;
      case FileAccess::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      case FileAccess::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    int fd;
    do fd = ::open(r.Host.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !Dos->Closing.Waiting.empty()) {
      // The descriptors of closed files were still held: let go, try again.
      LetGoOfClosedReaders(*Dos);
      do fd = ::open(r.Host.c_str(), flags, 0666);
      while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
      const int err = errno;
      // A remembered entry that has gone is looked for again, once.
      if (r.Remembered && !again && (err == ENOENT || err == ENOTDIR)) {
        Dos->Paths.Clear();
        continue;
      }
      // The last component is a link (every directory on the way was
      // found), or the name a new file was to take is taken.
      if (err == ELOOP || err == EEXIST) return DosAccessDenied;
      return DosCodeFromErrno(err, IoKind::Open);
    }
    // The entry may have changed between the look and the open: only a
    // regular file is used.  A failed look at what was opened is its own
    // error, not a refusal.
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return DosCodeFromErrno(err, IoKind::Open);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return DosAccessDenied;
    }
    const auto at = static_cast<std::size_t>(fd);
    if (Dos->Opened.size() <= at) {
      Dos->Opened.resize(at + 1);
      Dos->ReadOnly.resize(at + 1);
    }
    Dos->Opened[at] = OpenedFile{true, static_cast<std::uint64_t>(st.st_size), 0, IdentityFromStat(st)};
    Dos->ReadOnly[at] = access == FileAccess::Read;
    if (creates) {
      std::string made = r.Host.substr(r.Host.rfind('/') + 1);
      Dos->Paths.Listed().Added(r.LastDirectory(), made);
      Dos->Paths.Remember(r.LastDirectory(), r.LastName, PathMemory::Entry{std::move(made), true, false});
    }
    *handle = fd;
    return DosOk;
  }
}

int PosixPlatform::Read(FileHandle h, void* buffer, std::size_t n, std::size_t* got) {
  if (Dos->Closing.Closed(h)) {
    *got = 0;
    return DosInvalidHandle;
  }
  OpenedFile* known = Dos->KnownFile(h);
  const int rc = ReadFully(static_cast<char*>(buffer), n, got, [h, known](char* at, std::size_t count, std::size_t done) {
    // A read that has come to the size the file had when it was opened
    // has met its end, unless it was cut short: no need to ask again.
    if (known != nullptr && done > 0 && known->Position + done >= known->Size) return ssize_t{0};
    return ::read(h, at, count);
  });
  if (known != nullptr) {
    if (rc == DosOk) known->Position += *got;
    else known->Known = false;
  }
  return rc;
}

int PosixPlatform::Write(FileHandle h, const void* data, std::size_t n) {
  if (Dos->Closing.Closed(h)) return DosInvalidHandle;
  Dos->Forget(h);
  return WriteFully(h, static_cast<const char*>(data), n, [h](const char* at, std::size_t count, std::size_t) {
    return ::write(h, at, count);
  });
}

int PosixPlatform::ReadAt(FileHandle h, std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) {
  *got = 0;
  if (Dos->Closing.Closed(h)) return DosInvalidHandle;
  if (offset > static_cast<std::uint64_t>(INT64_MAX) - n) return DosCodeFromErrno(EINVAL, IoKind::Other);
  const OpenedFile* known = Dos->KnownFile(h);
  return ReadFully(static_cast<char*>(buffer), n, got, [h, offset, known](char* at, std::size_t count, std::size_t done) {
    // As in Read: a read that has come to the size the file had when it
    // was opened has met its end.
    if (known != nullptr && done > 0 && offset + done >= known->Size) return ssize_t{0};
    return ::pread(h, at, count, static_cast<off_t>(offset + done));
  });
}

int PosixPlatform::WriteAt(FileHandle h, std::uint64_t offset, const void* data, std::size_t n) {
  if (Dos->Closing.Closed(h)) return DosInvalidHandle;
  Dos->Forget(h);
  if (offset > static_cast<std::uint64_t>(INT64_MAX) - n) return DosCodeFromErrno(EFBIG, IoKind::Write);
  return WriteFully(h, static_cast<const char*>(data), n,
                    [h, offset](const char* at, std::size_t count, std::size_t done) {
                      return ::pwrite(h, at, count, static_cast<off_t>(offset + done));
                    });
}

int PosixPlatform::Seek(FileHandle h, std::uint64_t offset) {
  if (Dos->Closing.Closed(h)) return DosInvalidHandle;
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return DosCodeFromErrno(EINVAL, IoKind::Other);
  if (::lseek(h, static_cast<off_t>(offset), SEEK_SET) < 0) {
    Dos->Forget(h);
    return DosCodeFromErrno(errno, IoKind::Other);
  }
  if (OpenedFile* known = Dos->KnownFile(h)) known->Position = offset;
  return DosOk;
}

int PosixPlatform::Size(FileHandle h, std::uint64_t* size) {
  if (Dos->Closing.Closed(h)) return DosInvalidHandle;
  if (const OpenedFile* known = Dos->KnownFile(h)) {
    *size = known->Size;
    return DosOk;
  }
  struct stat st;
  if (::fstat(h, &st) != 0) return DosCodeFromErrno(errno, IoKind::Other);
  *size = static_cast<std::uint64_t>(st.st_size);
  return DosOk;
}

int PosixPlatform::Truncate(FileHandle h, std::uint64_t size) {
  if (Dos->Closing.Closed(h)) return DosInvalidHandle;
  Dos->Forget(h);
  if (size > static_cast<std::uint64_t>(INT64_MAX)) return DosCodeFromErrno(EFBIG, IoKind::Write);
  int rc;
  do rc = ::ftruncate(h, static_cast<off_t>(size));
  while (rc != 0 && errno == EINTR);
  // ftruncate answers EINVAL for a descriptor that is not open for writing.
  if (rc != 0) return WriteFailure(h, errno == EINVAL ? EBADF : errno);
  return DosOk;
}

int PosixPlatform::Sync(FileHandle h) {
  if (Dos->Closing.Closed(h)) return DosInvalidHandle;
  LetGoOfClosedReaders(*Dos);
  int rc;
  do rc = ::fsync(h);
  while (rc != 0 && errno == EINTR);
  return rc == 0 ? DosOk : DosCodeFromErrno(errno, IoKind::Write);
}

int PosixPlatform::SyncDirectoryOf(const std::string& path) {
  LetGoOfClosedReaders(*Dos);
  // Only the directory is resolved: the entry itself may be gone, or be a
  // pattern, and would be looked for in vain.
  const std::size_t cut = path.find_last_of("\\/");
  std::string dir = ".";
  if (cut != std::string::npos) {
    if (int rc = ResolveDosPath(std::string_view(path).substr(0, cut + 1), &dir, &Dos->Paths)) return rc;
  }
  // The current directory, while it is locked, is flushed through the
  // lock's own descriptor.
  const bool locked = dir == "." && Dos->DirectoryLock >= 0;
  int fd = locked ? Dos->DirectoryLock : -1;
  if (!locked) {
    do fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? DosPathNotFound : DosCodeFromErrno(errno, IoKind::Write);
  }
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  // A file system that cannot flush a directory answers EINVAL; there is
  // nothing more to be done for it.
  const int err = rc != 0 && errno != EINVAL ? errno : 0;
  if (!locked) ::close(fd);
  return err == 0 ? DosOk : DosCodeFromErrno(err, IoKind::Write);
}

int PosixPlatform::Close(FileHandle h) {
  ClosedReaders& closing = Dos->Closing;
  if (closing.Closed(h)) return DosInvalidHandle;
  Dos->Forget(h);
  if (h >= 0 && static_cast<std::size_t>(h) < Dos->ReadOnly.size() && Dos->ReadOnly[static_cast<std::size_t>(h)]) {
    if (closing.Room == 0) closing.Room = RoomForClosedReaders();
    if (closing.IsClosed.size() <= static_cast<std::size_t>(h)) closing.IsClosed.resize(static_cast<std::size_t>(h) + 1);
    closing.IsClosed[static_cast<std::size_t>(h)] = true;
    closing.Waiting.push_back(h);
    if (closing.Waiting.size() >= closing.Room) LetGoOfClosedReaders(*Dos);
    return DosOk;
  }
  // The descriptor is gone after close() even when it reports EINTR, so
  // that is not retried; an I/O error here is data that never reached the
  // disk.
  if (::close(h) != 0 && errno != EINTR) return DosCodeFromErrno(errno, IoKind::Write);
  return DosOk;
}


int PosixPlatform::IdentityOf(FileHandle h, FileIdentity* identity) {
  if (Dos->Closing.Closed(h)) return DosInvalidHandle;
  // Before its first byte is read, the file is as its open saw it.
  if (const OpenedFile* known = Dos->KnownFile(h); known != nullptr && known->Position == 0) {
    *identity = known->Identity;
    return DosOk;
  }
  struct stat st;
  if (::fstat(h, &st) != 0) return DosCodeFromErrno(errno, IoKind::Other);
  *identity = IdentityFromStat(st);
  return DosOk;
}

int PosixPlatform::IdentityAt(const std::string& path, FileIdentity* identity) {
  if (Dos->Missing.Is(path, Dos->Paths)) return DosFileNotFound;
  for (bool again = false;; again = true) {
    ResolvedPath& r = Dos->Resolved;
    if (int rc = ResolveDosPath(path, &r, &Dos->Paths)) return rc;
    struct stat st;
    if (const int err = LookAtLast(r, &st); err != 0) {
      if (r.Remembered && !again && (err == ENOENT || err == ENOTDIR)) {
        Dos->Paths.Clear();
        continue;
      }
      const int rc = DosCodeFromErrno(err, IoKind::Open);
      Dos->Missing.Note(path, r, rc, Dos->Paths);
      return rc;
    }
    *identity = IdentityFromStat(st);
    return DosOk;
  }
}

int PosixPlatform::CheckCanCreate(const std::string& path) {
  std::string host;
  if (int rc = ResolveDosPath(path, &host, &Dos->Paths)) return rc;
  const std::string dir = DirectoryOf(host);
  // Making an entry takes the right to write the directory and to pass
  // through it; access() answers for the real user, who runs the program.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return DosCodeFromErrno(errno, IoKind::Open);
  return DosOk;
}

int PosixPlatform::Delete(const std::string& path) {
  LetGoOfClosedReaders(*Dos);
  for (bool again = false;; again = true) {
    ResolvedPath& r = Dos->Resolved;
    if (int rc = ResolveDosPath(path, &r, &Dos->Paths)) return rc;
    struct stat st;
    if (!r.LastIsPlainFile && LookAtLast(r, &st) == 0 && S_ISDIR(st.st_mode)) return DosAccessDenied;
    if (::unlink(r.Host.c_str()) != 0) {
      const int err = errno;
      if (r.Remembered && !again && (err == ENOENT || err == ENOTDIR)) {
        Dos->Paths.Clear();
        continue;
      }
      return DosCodeFromErrno(err, IoKind::Other);
    }
    Dos->Paths.Listed().Removed(r.LastDirectory(), std::string_view(r.Host).substr(r.Host.rfind('/') + 1));
    Dos->Paths.Forget(r.LastDirectory(), r.LastName);
    return DosOk;
  }
}
