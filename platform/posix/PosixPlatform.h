#pragma once
// The platform on Linux: the DOS services on POSIX calls (this folder),
// the PC services on a terminal (platform/terminal/PosixPc.cpp and the
// presenter).  Each half keeps its own state.
#include "platform/Platform.h"

struct PosixDosState;     // defined by the DOS half
struct PosixPcState;      // defined by the PC half

class PosixPlatform final : public Platform {
 public:
  PosixPlatform(int argc, char** argv);
  ~PosixPlatform() override;

  int Open(const std::string& path, FileAccess access, FileHandle* handle) override;
  int Read(FileHandle h, void* buffer, std::size_t n, std::size_t* got) override;
  int Write(FileHandle h, const void* data, std::size_t n) override;
  int ReadAt(FileHandle h, std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override;
  int WriteAt(FileHandle h, std::uint64_t offset, const void* data, std::size_t n) override;
  int Seek(FileHandle h, std::uint64_t offset) override;
  int Size(FileHandle h, std::uint64_t* size) override;
  int Truncate(FileHandle h, std::uint64_t size) override;
  int Sync(FileHandle h) override;
  int SyncDirectoryOf(const std::string& path) override;
  int Close(FileHandle h) override;
  int Delete(const std::string& path) override;
  int CheckCanCreate(const std::string& path) override;
  int IdentityOf(FileHandle h, FileIdentity* identity) override;
  int IdentityAt(const std::string& path, FileIdentity* identity) override;
  int LockCurrentDirectory(std::uint32_t waitMs) override;
  int Search(const std::string& pattern, std::uint8_t attrMask, DirListing* found) override;
  int Lookup(const std::string& directory, const std::string& name, std::uint8_t attrMask, DirEntry* entry) override;
  std::vector<std::string> Arguments() override;
  std::optional<std::string> Environment(const std::string& name) override;
  DateTime Now() override;
  int RunProgram(const std::string& path, const std::string& tail) override;
  int ExitCodeOfLastRun() override;
  int WriteConsole(const char* data, std::size_t n) override;
  void WriteError(const char* data, std::size_t n) override;
  bool ConsoleTakesUtf8() override;
  bool TakeBreak() override;
  [[noreturn]] void Exit(int code) override;

  std::uint8_t* VideoMemory(std::uint16_t segment) override;
  std::uint16_t VideoMode() override;
  bool HasDisplay() override;
  void PresentScreen() override;
  ScreenView VisibleScreen() override;
  void LeaveScreen() override;
  void SetCursorType(std::uint8_t startLine, std::uint8_t endLine) override;
  std::uint32_t TickCount() override;
  const volatile std::uint32_t* BiosTickWord() override;
  std::optional<KeyStroke> KeyWaiting() override;
  KeyStroke ReadKey() override;
  std::uint8_t ShiftState() override;
  void FlushKeyboard() override;
  void ToneOn(std::uint16_t hz) override;
  void ToneOff() override;

  // Puts the terminal back (raw mode off, cursor shown, alternate screen
  // left); safe to call more than once.
  void RestoreTerminal();

 private:
  PosixDosState* Dos;
  PosixPcState* Pc;
};

// Each half builds and tears down its own state.
PosixDosState* MakeDosState(int argc, char** argv);
void DestroyState(PosixDosState* s);
PosixPcState* MakePcState();
void DestroyState(PosixPcState* s);
