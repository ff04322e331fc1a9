#include "platform/posix/ErrnoToDos.h"

#include <cerrno>

#include "platform/DosErrors.h"

namespace {

constexpr int CriticalDriveNotReady = 2;
constexpr int CriticalUnknownMedia = 7;
constexpr int CriticalGeneralFailure = 12;

int WhenUnknown(IoKind kind) {
  switch (kind) {
    case IoKind::Read: return RtDiskReadError;
    case IoKind::Write: return RtDiskWriteError;
    default: return DosAccessDenied;
  }
}

}  // namespace

int DosCodeFromErrno(int err, IoKind kind) {
  switch (err) {
    case ENOENT: return DosFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOEXEC: return DosAccessDenied;
    case EBADF: return DosInvalidHandle;
    case ENOMEM: return DosNotEnoughMemory;
    case EAGAIN:
    case E2BIG:
      return kind == IoKind::Run ? DosNotEnoughMemory : WhenUnknown(kind);
    case EIO:
      if (kind == IoKind::Read) return RtDiskReadError;
      if (kind == IoKind::Write) return RtDiskWriteError;
      return RtWriteProtected + CriticalGeneralFailure;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EPIPE:
      return kind == IoKind::Read ? RtDiskReadError : RtDiskWriteError;
    case EROFS: return RtWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return RtWriteProtected + CriticalDriveNotReady;
    case EMEDIUMTYPE: return RtWriteProtected + CriticalUnknownMedia;
    default: return WhenUnknown(kind);
  }
}
