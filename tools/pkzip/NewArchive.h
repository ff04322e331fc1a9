#pragma once
// The file the new archive is written into: a temporary one beside the
// final name, written through a buffer for minizip's zip writer, flushed
// to the disk and only then renamed over the final name, so that the
// final name holds the old archive or the whole new one, whatever happens.
// The rename itself is not flushed: a power cut may undo it, leaving the
// old archive, and a caller that deletes what the archive now holds puts
// the directory on the disk first (vxpack does, before it deletes the
// packet).
#include <ioapi.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

class NewArchive {
 public:
  // Creates the temporary file in the directory of finalPath.  Throws
  // PkzipFailure (about `what`) when it cannot.
  NewArchive(std::string what, std::string finalPath);
  // Removes the temporary file unless it has been put in place.
  ~NewArchive();
  NewArchive(const NewArchive&) = delete;
  NewArchive& operator=(const NewArchive&) = delete;

  // The functions through which minizip writes the file; the name it is
  // given to open is ignored.
  zlib_filefunc64_def Functions();
  // Why the last write or seek failed ("" when none has).
  std::string WriteError() const;
  // Whether it failed for want of room on the disk.
  bool WriteFoundDiskFull() const;
  // Flushes the file with the mode given and renames it to the final name.
  // Throws PkzipFailure when any step fails.
  void Place(mode_t mode);

 private:
  static voidpf ZCALLBACK Open(voidpf opaque, const void* filename, int mode);
  static uLong ZCALLBACK Read(voidpf opaque, voidpf stream, void* buffer, uLong size);
  static uLong ZCALLBACK Write(voidpf opaque, voidpf stream, const void* buffer, uLong size);
  static ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf stream);
  static long ZCALLBACK Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
  static int ZCALLBACK Close(voidpf opaque, voidpf stream);
  static int ZCALLBACK Error(voidpf opaque, voidpf stream);
  [[noreturn]] void Fail(const std::string& doing, int err);

  std::string What, FinalPath, TempPath;
  std::FILE* File = nullptr;
  int Errno = 0;  // of the first failed write or seek
  bool Placed = false;
};
