#pragma once
// A platform for fault-injection tests: it forwards every call to an inner
// platform (the Linux one on a scratch directory, or FakePlatform), counts
// the calls of each file operation and logs them, and can make one chosen
// call fail with a chosen code.  The failing call does what the real one
// does on such a failure: a write puts part of its bytes down first, a
// close still gives the handle up; every other one does nothing.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"

enum class FaultOp : std::uint8_t {
  Open, Read, Write, Seek, Size, Truncate, Sync, SyncDirectory, Close, Delete, Search, RunProgram
};
constexpr std::size_t FaultOpCount = 12;
const char* FaultOpName(FaultOp op);

class FaultyPlatform : public Platform {
 public:
  explicit FaultyPlatform(Platform& inner) : Inner(inner) {}

  // One call of a file operation, as the log keeps it.
  struct Call {
    FaultOp Op;
    std::string Path;   // the path, or the path the handle was opened with
    bool Failed = false;
  };

  // Makes call number `nth` (from 1) of `op` answer `code`; 0 for no fault.
  void FailCall(FaultOp op, int nth, int code) {
    FaultAt = op;
    FaultNth = nth;
    FaultCode = code;
  }
  int Calls(FaultOp op) const { return Counts[static_cast<std::size_t>(op)]; }
  const std::vector<Call>& Log() const { return CallLog; }
  bool Fired() const { return FaultFired; }
  void ResetCounts() {
    Counts.fill(0);
    CallLog.clear();
    FaultFired = false;
  }
  // Called before each file operation is forwarded, with the call and its
  // number among the calls of that operation; it may change the files.
  std::function<void(const Call&, int nth)> BeforeCall;

  // Answers in place of the inner platform's when set.
  std::vector<std::string> Args;
  bool UseArgs = false;
  std::map<std::string, std::string> Env;
  bool NoDisplay = true;
  // When set, console and error output go here instead of to the inner
  // platform.
  std::string* ConsoleSink = nullptr;
  std::string* ErrorSink = nullptr;

  // --- Platform ---------------------------------------------------------
  int Open(const std::string& path, FileAccess access, FileHandle* handle) override;
  int Read(FileHandle h, void* buffer, std::size_t n, std::size_t* got) override;
  int Write(FileHandle h, const void* data, std::size_t n) override;
  int Seek(FileHandle h, std::uint64_t offset) override;
  int Size(FileHandle h, std::uint64_t* size) override;
  int Truncate(FileHandle h, std::uint64_t size) override;
  int Sync(FileHandle h) override;
  int SyncDirectoryOf(const std::string& path) override;
  int Close(FileHandle h) override;
  int Delete(const std::string& path) override;
  int LockCurrentDirectory(std::uint32_t waitMs) override { return Inner.LockCurrentDirectory(waitMs); }
  int Search(const std::string& pattern, std::uint8_t attrMask, std::vector<DirEntry>* found) override;
  std::vector<std::string> Arguments() override { return UseArgs ? Args : Inner.Arguments(); }
  std::optional<std::string> Environment(const std::string& name) override;
  DateTime Now() override { return Inner.Now(); }
  int RunProgram(const std::string& path, const std::string& tail) override;
  int ExitCodeOfLastRun() override { return Inner.ExitCodeOfLastRun(); }
  int WriteConsole(const char* data, std::size_t n) override;
  void WriteError(const char* data, std::size_t n) override;
  bool TakeBreak() override { return Inner.TakeBreak(); }
  // Throws ProgramHalt, so that a run inside a test ends there.
  [[noreturn]] void Exit(int code) override;

  std::uint8_t* VideoMemory(std::uint16_t segment) override { return Inner.VideoMemory(segment); }
  std::uint16_t VideoMode() override { return Inner.VideoMode(); }
  bool HasDisplay() override { return !NoDisplay && Inner.HasDisplay(); }
  void PresentScreen() override { Inner.PresentScreen(); }
  ScreenView VisibleScreen() override { return Inner.VisibleScreen(); }
  void LeaveScreen() override { Inner.LeaveScreen(); }
  void SetCursorType(std::uint8_t startLine, std::uint8_t endLine) override { Inner.SetCursorType(startLine, endLine); }
  std::uint32_t TickCount() override { return Inner.TickCount(); }
  const volatile std::uint32_t* BiosTickWord() override { return Inner.BiosTickWord(); }
  std::optional<KeyStroke> KeyWaiting() override { return Inner.KeyWaiting(); }
  KeyStroke ReadKey() override { return Inner.ReadKey(); }
  std::uint8_t ShiftState() override { return Inner.ShiftState(); }
  void FlushKeyboard() override { Inner.FlushKeyboard(); }
  void ToneOn(std::uint16_t hz) override { Inner.ToneOn(hz); }
  void ToneOff() override { Inner.ToneOff(); }

 private:
  // Counts and logs the call; true when it is the one to fail.
  bool Fails(FaultOp op, const std::string& path);
  std::string PathOf(FileHandle h) const;

  Platform& Inner;
  std::array<int, FaultOpCount> Counts{};
  std::vector<Call> CallLog;
  std::map<FileHandle, std::string> HandlePaths;
  FaultOp FaultAt = FaultOp::Open;
  int FaultNth = 0;
  int FaultCode = 0;
  bool FaultFired = false;
};
