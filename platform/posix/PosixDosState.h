#pragma once
// What the DOS half of the Linux platform keeps between calls.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/posix/PosixPaths.h"

// What the open's own look at a file told, kept until the file is written,
// cut or closed: its size then, and how far the reads have got.  It spares
// asking for the size again, and the read that would only meet the end.
struct OpenedFile {
  bool Known = false;
  std::uint64_t Size = 0;
  std::uint64_t Position = 0;
  FileIdentity Identity;  // as the open saw it: the file's until a byte is read
};

// A file opened for reading only has nothing to put on the disk when it is
// closed, so its descriptor need not go at once: Close marks the handle
// closed, and the descriptors wait to be let go together, one call for
// each run of neighbouring numbers.  They go before anything that a held
// descriptor could spoil: a deletion (a deleted file keeps its blocks
// while a descriptor holds it), a program run (the program may delete
// what they hold), a flush (deletions tend to follow one); and whenever
// Room of them wait, a share of the limit on open files small enough that
// other opens never run short for them.
struct ClosedReaders {
  std::vector<int> Waiting;      // descriptors, in the order closed
  std::vector<bool> IsClosed;    // by descriptor: closed by the program, waiting
  std::size_t Room = 0;          // 0: not yet worked out
  bool Closed(int fd) const {
    return fd >= 0 && static_cast<std::size_t>(fd) < IsClosed.size() && IsClosed[static_cast<std::size_t>(fd)];
  }
};

// The local time of the second converted last.  Calls in a row mostly ask
// for the same second (the entries of a door share theirs, and a run's
// stamps are made within one), and the conversion is the dearest part of
// them; a run never changes its time zone, so the answer for a second
// stays the same.
class LocalSecond {
 public:
  // The local time of t, or null when it has none.
  const std::tm* Of(std::time_t t) {
    if (!Known || Second != t) {
      Known = true;
      Second = t;
      Valid = ::localtime_r(&t, &Local) != nullptr;
    }
    return Valid ? &Local : nullptr;
  }

 private:
  bool Known = false;
  bool Valid = false;
  std::time_t Second = 0;
  std::tm Local{};
};

// A DOS path found missing by the names of its directory alone, without a
// look at the file system, and the memory's version then.  While the
// memory stays the same, resolving that path again would answer the same
// from it, again without a look: a caller that is told "no such file" by
// an open and makes sure by a look asks exactly that.
struct KnownMissing {
  bool Held = false;
  std::uint64_t Version = 0;
  std::string Path;
  bool Is(const std::string& path, const PathMemory& memory) const {
    return Held && Version == memory.Version() && Path == path;
  }
  // Kept when a resolution of `path` found it so, and `rc` says it is not there.
  void Note(const std::string& path, const ResolvedPath& r, int rc, const PathMemory& memory) {
    Held = rc == DosFileNotFound && r.LastKnownAbsent && !r.Remembered;
    if (!Held) return;
    Version = memory.Version();
    Path = path;
  }
};

struct PosixDosState {
  std::vector<std::string> Args;  // argv[1..], as the host gave them
  int LastExitCode = 0;           // of the last program run; 128 + n for signal n
  PathMemory Paths;               // the entries the run's paths were found as
  // The path an open, a look or a deletion resolved last, and the path of
  // the entry a search looked at last: kept so that their strings keep
  // their room for the next, which every reply's calls would otherwise
  // take anew.  One call uses each at a time, and resolves no other path
  // into it meanwhile.
  ResolvedPath Resolved;
  KnownMissing Missing;
  std::string LookedAt;
  std::vector<OpenedFile> Opened; // by descriptor
  std::vector<bool> ReadOnly;     // by descriptor: opened for reading only
  ClosedReaders Closing;
  LocalSecond EntryTimes;  // of the entries looked at
  LocalSecond ClockTimes;  // of the clock

  OpenedFile* KnownFile(int fd) {
    return fd >= 0 && static_cast<std::size_t>(fd) < Opened.size() && Opened[static_cast<std::size_t>(fd)].Known
               ? &Opened[static_cast<std::size_t>(fd)]
               : nullptr;
  }
  void Forget(int fd) {
    if (OpenedFile* f = KnownFile(fd)) f->Known = false;
  }
  int DirectoryLock = -1;         // the locked current directory, open while held
};

// Lets go of the descriptors of the read-only files closed so far.
void LetGoOfClosedReaders(PosixDosState& dos);

// True while a stop request is recorded and not yet taken by TakeBreak().
bool BreakRecorded();
