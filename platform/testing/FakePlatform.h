#pragma once
// An in-memory platform for tests: a small file system keyed by DOS path,
// a plain 4000-byte screen, a settable tick count and clock, a scripted
// keyboard, captured console output.  Exit() throws ProgramHalt.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

class FakePlatform : public Platform {
 public:
  FakePlatform();

  // --- Set-up and inspection -------------------------------------------
  // A file stays with the handles open on it when its name is deleted, as
  // on Linux: they read and write it until they are closed.
  struct FakeFile {
    std::string Name;                 // as created (case kept)
    std::vector<std::uint8_t> Data;
    std::uint8_t Attr = AttrArchive;
    std::uint32_t Stamp = 0;          // its inode number, new for each file made
    std::uint64_t Changed = 0;        // when its data last changed, in a count of changes
    // A symbolic link: Target is the DOS path it points to, Data empty.
    bool Link = false;
    std::string Target;
  };
  // Paths in DOS form; directories are created as needed.  A file already
  // there is replaced by a new one (another inode).
  void AddFile(const std::string& path, const std::string& bytes, std::uint8_t attr = AttrArchive);
  // A symbolic link at path to the DOS path target (which need not exist).
  void AddLink(const std::string& path, const std::string& target);
  // Sets when the file's data last changed, in nanoseconds; later changes
  // come after it.
  void SetModified(const std::string& path, std::uint64_t ns);
  void AddDirectory(const std::string& path);
  // As a directory without write permission on Linux: no entry can be made
  // in it or deleted from it; its files may still be read and written.  A
  // file's read-only attribute, as there, bars writing it, not deleting it.
  void MakeDirectoryReadOnly(const std::string& path);
  bool HasFile(const std::string& path) const;
  std::string FileBytes(const std::string& path) const;
  std::vector<std::string> FileNames() const;  // every file, by key
  std::size_t OpenHandles() const { return Handles.size(); }

  std::vector<std::string> Args;
  std::map<std::string, std::string> Env;
  DateTime Clock;
  std::string ConsoleOut, ErrorOut;
  int ConsoleFailure = 0;                 // answered by WriteConsole when set
  bool BreakPending = false;
  // The lock of the current directory: taken by this run, or held by
  // another process for longer than any wait; LockFailure, when set, is
  // answered instead.
  bool LockHeld = false;
  bool LockHeldElsewhere = false;
  int LockFailure = 0;

  // Program runs: each call is recorded; the action may change files.
  struct Run { std::string Path, Tail; };
  std::vector<Run> Runs;
  std::function<int(const std::string& path, const std::string& tail)> OnRun;
  int LastRunExitCode = 0;

  // PC side.
  std::uint8_t Screen[4000];
  std::uint8_t OtherScreen[4000];
  std::uint16_t Mode = 3;
  bool Display = true;
  bool Utf8 = false;                     // what ConsoleTakesUtf8() answers
  ScreenView View;                       // what VisibleScreen() answers
  // The BIOS tick doubleword; BiosTickWord() points at it.
  volatile std::uint32_t Ticks = 0;
  // Advanced after every TickCount() read.
  std::uint32_t TicksPerRead = 0;
  std::deque<KeyStroke> Keys;
  std::uint8_t Shift = 0;
  int KeysRead = 0;                      // keys taken by ReadKey()
  // Called at the start of every KeyWaiting(), e.g. to look at the screen
  // while the program waits.
  std::function<void()> OnKeyWaiting;
  // "tone 2000", "tone off", "cursor 32 0", "present", "leave",
  // "sync directory of <path>", "run <path>", "lock directory, wait <n> ms"
  std::vector<std::string> Events;

  // --- Platform ---------------------------------------------------------
  int Open(const std::string& path, FileAccess access, FileHandle* handle) override;
  int Read(FileHandle h, void* buffer, std::size_t n, std::size_t* got) override;
  int Write(FileHandle h, const void* data, std::size_t n) override;
  int Seek(FileHandle h, std::uint64_t offset) override;
  int Size(FileHandle h, std::uint64_t* size) override;
  int Truncate(FileHandle h, std::uint64_t size) override;
  int Sync(FileHandle h) override;
  int SyncDirectoryOf(const std::string& path) override {
    Events.push_back("sync directory of " + path);
    return 0;
  }
  int Close(FileHandle h) override;
  int Delete(const std::string& path) override;
  int CheckCanCreate(const std::string& path) override;
  int IdentityOf(FileHandle h, FileIdentity* identity) override;
  int IdentityAt(const std::string& path, FileIdentity* identity) override;
  int LockCurrentDirectory(std::uint32_t waitMs) override;
  int Search(const std::string& pattern, std::uint8_t attrMask, DirListing* found) override;
  int Lookup(const std::string& directory, const std::string& name, std::uint8_t attrMask, DirEntry* entry) override;
  std::vector<std::string> Arguments() override { return Args; }
  std::optional<std::string> Environment(const std::string& name) override;
  DateTime Now() override { return Clock; }
  int RunProgram(const std::string& path, const std::string& tail) override;
  int ExitCodeOfLastRun() override { return LastRunExitCode; }
  int WriteConsole(const char* data, std::size_t n) override;
  void WriteError(const char* data, std::size_t n) override { ErrorOut.append(data, n); }
  bool ConsoleTakesUtf8() override { return Utf8; }
  bool TakeBreak() override;
  [[noreturn]] void Exit(int code) override;

  std::uint8_t* VideoMemory(std::uint16_t segment) override;
  std::uint16_t VideoMode() override { return Mode; }
  bool HasDisplay() override { return Display; }
  void PresentScreen() override { Events.push_back("present"); }
  ScreenView VisibleScreen() override { return View; }
  void LeaveScreen() override { Events.push_back("leave"); }
  void SetCursorType(std::uint8_t startLine, std::uint8_t endLine) override;
  std::uint32_t TickCount() override;
  const volatile std::uint32_t* BiosTickWord() override { return &Ticks; }
  std::optional<KeyStroke> KeyWaiting() override;
  KeyStroke ReadKey() override;
  std::uint8_t ShiftState() override { return Shift; }
  void FlushKeyboard() override { Keys.clear(); }
  void ToneOn(std::uint16_t hz) override;
  void ToneOff() override { Events.push_back("tone off"); }

 private:
  static std::string Key(const std::string& path);  // upper case, '\' separators
  // The files by key.  A copy of the platform copies them, so that it is
  // a door of its own; it has no open handles.
  struct FileTable : std::map<std::string, std::shared_ptr<FakeFile>> {
    FileTable() = default;
    FileTable(const FileTable& other) : std::map<std::string, std::shared_ptr<FakeFile>>() { *this = other; }
    FileTable& operator=(const FileTable& other) {
      if (this == &other) return *this;
      clear();
      for (const auto& [key, file] : other) emplace(key, std::make_shared<FakeFile>(*file));
      return *this;
    }
    FileTable(FileTable&&) = default;
    FileTable& operator=(FileTable&&) = default;
  };
  FileTable Files;
  std::set<std::string> Directories;
  std::set<std::string> ReadOnlyDirectories;
  // An open file.  Its size is the one it had at the open until this
  // handle writes or cuts it, as the Linux platform answers it.
  struct OpenFile {
    std::shared_ptr<FakeFile> File;
    std::uint64_t Pos = 0;
    bool Writable = false;
    bool SizeKnown = true;
    std::uint64_t SizeAtOpen = 0;
  };
  OpenFile* HandleOf(FileHandle h);
  const FakeFile* Target(const FakeFile& link) const;
  DirEntry EntryOf(const FakeFile& f) const;
  struct HandleTable : std::map<FileHandle, OpenFile> {
    HandleTable() = default;
    HandleTable(const HandleTable&) : std::map<FileHandle, OpenFile>() {}
    HandleTable& operator=(const HandleTable&) {
      clear();
      return *this;
    }
    HandleTable(HandleTable&&) = default;
    HandleTable& operator=(HandleTable&&) = default;
  };
  HandleTable Handles;
  FileHandle NextHandle = 5;
  std::uint32_t NextStamp = 1;
  std::uint64_t Changes = 0;
  FileIdentity IdentityOfFile(const FakeFile& f) const;
};

// Installs a platform for the life of the object.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform* p) : Old(UsePlatform(p)) {}
  ~ScopedPlatform() { UsePlatform(Old); }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* Old;
};
