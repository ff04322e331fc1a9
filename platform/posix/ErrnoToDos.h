#pragma once
// The one table from a POSIX errno to the DOS / run-time error code that
// the platform answers with.  What an errno means depends on the kind of
// operation that failed:
//
//   errno                              Open  Read  Write Other Run
//   ENOENT                             2     2     2     2     2
//   ENOTDIR ELOOP ENAMETOOLONG         3     3     3     3     3
//   EMFILE ENFILE                      4     4     4     4     4
//   EACCES EPERM EISDIR ETXTBSY EBUSY  5     5     5     5     5
//   ENOEXEC                            5     5     5     5     5
//   EBADF                              6     6     6     6     6
//   ENOMEM                             8     8     8     8     8
//   EAGAIN E2BIG                       -     -     -     -     8
//   EIO                                162   100   101   162   162
//   ENOSPC EDQUOT EFBIG EPIPE          101   100   101   101   101
//   EROFS                              150   150   150   150   150
//   ENXIO ENODEV ENOMEDIUM             152   152   152   152   152
//   EMEDIUMTYPE                        157   157   157   157   157
//   anything else                      5     100   101   5     5
//
// 150 + n stands for DOS critical error n, answered without a prompt:
// 0 write-protected (a read-only file system), 2 drive not ready (no such
// device or no medium), 7 unknown media type, 12 general failure (an I/O
// fault outside a read or a write).  A disk that fills up is a write error
// even when it is the creation of the file that finds it full.
enum class IoKind {
  Open,   // open, create, path resolution
  Read,   // reading file data
  Write,  // writing, truncating, flushing to disk and closing a written file
  Other,  // seek, size, delete, directory search
  Run,    // starting a program
};

int DosCodeFromErrno(int err, IoKind kind);
