#pragma once
// The one seam between the program's modules and the machine it runs on:
// the DOS services (files, directory search, environment, clock, program
// run, console) and the PC services (text video memory, BIOS tick count,
// cursor, keyboard, speaker).  The modules reach it only through Machine();
// PosixPlatform maps it onto Linux and a terminal, and tests install a
// replacement or a wrapper with UsePlatform().
//
// Paths are in DOS form: '\' separates components, names match without
// regard to case.  Every file operation answers 0 or a DOS / run-time error
// code (see DosErrors.h); none of them ends the program by itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DirListing.h"

using FileHandle = int;

enum class FileAccess : std::uint8_t {
  Read,           // an existing regular file, read only
  ReadWrite,      // an existing regular file, read and write
  CreateTruncate, // create, or cut an existing file to length 0; read and write
  CreateNew       // create a file that is not there yet, read and write; a name
                  // already taken (by anything, a link too) is refused with 5
};

// DOS attribute bits of a directory entry.
enum : std::uint8_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrVolumeLabel = 0x08,
  AttrDirectory = 0x10,
  AttrArchive = 0x20,
  AttrAnyFile = 0x3F,
};

struct DirEntry {
  std::string Name;            // the entry's name as it stands in the directory
  std::uint8_t Attr = 0;       // DOS attribute bits
  std::uint32_t DosTime = 0;   // packed DOS date (high word) and time (low word)
  std::uint64_t Size = 0;
  // A symbolic link: the fields above describe what it points to (a
  // dangling one, a plain file).
  bool Link = false;
};

// What a file is, so that it can be told from a file that takes its name
// later or is written in the meantime.
enum class EntryKind : std::uint8_t { Regular, Link, Other };
struct FileIdentity {
  EntryKind Kind = EntryKind::Regular;
  std::uint64_t Size = 0;
  std::uint64_t Inode = 0;       // the file's number on its file system
  std::uint64_t ModifiedNs = 0;  // last change of its data, nanoseconds since 1970 UTC
  bool operator==(const FileIdentity&) const = default;
};

struct DateTime {
  int Year = 1980, Month = 1, Day = 1;     // 1980..2099, 1..12, 1..31
  int Hour = 0, Minute = 0, Second = 0;    // 0..23, 0..59, 0..59
  int Hundredths = 0;                      // 0..99
};

struct KeyStroke {
  std::uint8_t Char = 0;  // AL of INT 16h
  std::uint8_t Scan = 0;  // AH of INT 16h
};

// Shift-state bits of INT 16h function 02h.
enum : std::uint8_t { ShiftCtrl = 0x04, ShiftAlt = 0x08 };

// The part of the 80 x 25 text screen that somebody sees, in screen
// positions from 1.
struct ScreenView {
  std::uint8_t Left = 1, Top = 1;
  std::uint8_t Columns = 80, Rows = 25;
  bool operator==(const ScreenView&) const = default;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Files -------------------------------------------------------------
  // Open fails with 5 for anything that is not a regular file, never blocking.
  // A symbolic link in the last component is never followed: it is no
  // regular file, so it too is refused with 5, whatever it points to.
  virtual int Open(const std::string& path, FileAccess access, FileHandle* handle) = 0;
  // Reads n bytes, fewer only when the file ends first; *got is 0 at the
  // end of the file.
  virtual int Read(FileHandle h, void* buffer, std::size_t n, std::size_t* got) = 0;
  // Writes all n bytes or fails (a short write is 101).
  virtual int Write(FileHandle h, const void* data, std::size_t n) = 0;
  virtual int Seek(FileHandle h, std::uint64_t offset) = 0;
  // Read and Write at a byte offset: a Seek and then the Read or Write,
  // which a platform may do in one call.  Where the file's position is
  // afterwards is not to be relied on.
  virtual int ReadAt(FileHandle h, std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) {
    if (int rc = Seek(h, offset)) return rc;
    return Read(h, buffer, n, got);
  }
  virtual int WriteAt(FileHandle h, std::uint64_t offset, const void* data, std::size_t n) {
    if (int rc = Seek(h, offset)) return rc;
    return Write(h, data, n);
  }
  // The file's size as this handle knows it: the size at the open, and
  // after this handle's own writes or cuts the size they made.  Growth
  // through another handle meanwhile need not be seen.
  virtual int Size(FileHandle h, std::uint64_t* size) = 0;
  virtual int Truncate(FileHandle h, std::uint64_t size) = 0;
  // Puts the file's data on the disk.
  virtual int Sync(FileHandle h) = 0;
  // Puts the directory that holds the file at path on the disk, so that a
  // file just created is still there after a power cut.
  virtual int SyncDirectoryOf(const std::string& path) = 0;
  virtual int Close(FileHandle h) = 0;
  // Deletes the entry at path, a link itself and never what it points to;
  // handles still open on the file go on reading and writing it.
  virtual int Delete(const std::string& path) = 0;
  // Whether a file could be made at path, looked at without making one:
  // 0 when the directory that would hold it can be written, else the code
  // that making it would fail with (5 without the right, 150 on a
  // read-only file system).
  virtual int CheckCanCreate(const std::string& path) = 0;
  // The identity of the open file; and of the entry at path as it stands,
  // a link taken as the link itself (never followed), DosFileNotFound when
  // there is none.
  virtual int IdentityOf(FileHandle h, FileIdentity* identity) = 0;
  virtual int IdentityAt(const std::string& path, FileIdentity* identity) = 0;

  // Takes an exclusive lock on the current directory, so that two runs of
  // the program never work in one directory at once.  It is held until the
  // process and the programs it runs have ended, however they end, and is
  // not a file: nothing in the directory changes.  Waits up to waitMs for
  // another process to let go; a stop request ends the wait early and stays
  // recorded for TakeBreak().  Answers 0 once held (also when it already
  // was), DosLockViolation while another process holds it, or the error
  // that keeps the directory from being locked.
  virtual int LockCurrentDirectory(std::uint32_t waitMs) = 0;

  // --- Directory search --------------------------------------------------
  // The names of every entry that matches the pattern (DOS wildcards in
  // the last component) and passes the attribute mask, oldest modification
  // first, then by name.  Answers 0 with at least one entry, else 2, 3 or
  // 18.
  virtual int Search(const std::string& pattern, std::uint8_t attrMask, DirListing* found) = 0;
  // The entry of exactly this name (as a search found it; it may hold any
  // character) in the directory `directory` (a DOS path, empty or ending in
  // '\'), as it is now.  Answers 0, 2 when it is gone or the attribute
  // mask keeps it out, or the code of a failure to look at it.
  virtual int Lookup(const std::string& directory, const std::string& name, std::uint8_t attrMask,
                     DirEntry* entry) = 0;

  // --- Process -------------------------------------------------------------
  // The program's arguments, as the host gave them.
  virtual std::vector<std::string> Arguments() = 0;
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  virtual DateTime Now() = 0;
  // Runs a program with a command tail and waits for it; Ctrl-C is ignored
  // by this process meanwhile.  Answers the DOS error of the start (0, 2, 5,
  // 8 ...); the program's exit code is stored for ExitCodeOfLastRun().
  virtual int RunProgram(const std::string& path, const std::string& tail) = 0;
  virtual int ExitCodeOfLastRun() = 0;

  // --- Console -------------------------------------------------------------
  // Standard output; answers 0 or an error code (101 on a failed write).
  virtual int WriteConsole(const char* data, std::size_t n) = 0;
  // Standard error, for the run-time error message and warnings; unchecked.
  virtual void WriteError(const char* data, std::size_t n) = 0;
  // True when the console and standard error show text as UTF-8 (the
  // host's character set), so that the PC's characters in what is shown
  // must be written as UTF-8; false when they are shown byte for byte.
  virtual bool ConsoleTakesUtf8() = 0;
  // True once when Ctrl-C or Ctrl-Break (or a stop request) has come in since
  // the last call.
  virtual bool TakeBreak() = 0;
  // Ends the process with the exit code, the terminal put back first.
  [[noreturn]] virtual void Exit(int code) = 0;

  // --- PC hardware -----------------------------------------------------------
  // The 4000 bytes of text video memory at segment 0xB800 or 0xB000.  Only
  // the segment that matches the recorded video mode is shown.
  virtual std::uint8_t* VideoMemory(std::uint16_t segment) = 0;
  // BIOS video mode recorded at start-up, plus 256 when the screen has more
  // than 25 rows.
  virtual std::uint16_t VideoMode() = 0;
  // True when somebody can see the screen (standard output is a terminal).
  virtual bool HasDisplay() = 0;
  // Shows what changed in video memory since the last time.
  virtual void PresentScreen() = 0;
  // What of the screen can be seen now: all of it on a PC; on a terminal,
  // which shows the screen centred, all of it when the terminal is as large
  // or larger, else the screen's centre, as much as the terminal holds.
  virtual ScreenView VisibleScreen() = 0;
  // Gives the terminal its old screen back (leaves the alternate screen).
  virtual void LeaveScreen() = 0;
  // INT 10h function 01h.
  virtual void SetCursorType(std::uint8_t startLine, std::uint8_t endLine) = 0;
  // Doubleword at 0040:006C: ticks since midnight, 1,573,040 a day.
  virtual std::uint32_t TickCount() = 0;
  // The same doubleword as memory that the platform keeps current, as the
  // timer interrupt does on a PC, so that a busy loop can watch it with a
  // plain memory read per iteration and no call.
  virtual const volatile std::uint32_t* BiosTickWord() = 0;
  // INT 16h function 01h: the key at the head of the buffer, left there.
  virtual std::optional<KeyStroke> KeyWaiting() = 0;
  // INT 16h function 00h: waits for a key and takes it.
  virtual KeyStroke ReadKey() = 0;
  // INT 16h function 02h.
  virtual std::uint8_t ShiftState() = 0;
  virtual void FlushKeyboard() = 0;
  // Speaker: tone on at hz (nothing at 18 or less), tone off.
  virtual void ToneOn(std::uint16_t hz) = 0;
  virtual void ToneOff() = 0;
};

// The platform in use: HostPlatform() unless a test installed another.
Platform& Machine();
// The platform of the machine the program runs on, made on its first use.
// The Linux half defines it, so that nothing on this side names it.
Platform& HostPlatform();
// Installs p (not owned) as the platform in use; nullptr goes back to the
// host's.  Returns the one that was in use.
Platform* UsePlatform(Platform* p);
