#pragma once
// A platform for fault-injection tests: it forwards every call to an inner
// platform (the Linux one on a scratch directory, or FakePlatform), counts
// the calls of each operation that answers an error code and logs them,
// and can make one chosen call fail with a chosen code.  The failing call
// does what the real one does on such a failure: a write puts part of its
// bytes down first, a close still gives the handle up; every other one
// does nothing.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/DosErrors.h"
#include "platform/Platform.h"

// The operations that can fail, one row each: its name in FaultOp, the
// seam method it wraps, its name in messages, and the codes a fault
// answers by default: those the operation meets on a real disk (a full
// disk, an I/O fault, a refusal) as the host platform reports them.
// Adding a row is all it takes to count, log and sweep an operation, once
// its method below checks Fails().
#define VX_FAULT_OPERATIONS(Row)                                                                  \
  Row(Open, Open, "open", RtDiskWriteError, RtWriteProtected + 12, DosAccessDenied)                \
  Row(Read, Read, "read", RtDiskReadError)                                                         \
  Row(ReadAt, ReadAt, "read at", RtDiskReadError)                                                  \
  Row(Write, Write, "write", RtDiskWriteError)                                                     \
  Row(WriteAt, WriteAt, "write at", RtDiskWriteError)                                              \
  Row(Seek, Seek, "seek", RtWriteProtected + 12)                                                   \
  Row(Size, Size, "size", RtWriteProtected + 12)                                                   \
  Row(Truncate, Truncate, "truncate", RtDiskWriteError, DosAccessDenied)                           \
  Row(Sync, Sync, "fsync", RtDiskWriteError)                                                       \
  Row(SyncDirectory, SyncDirectoryOf, "directory fsync", RtDiskWriteError)                         \
  Row(Close, Close, "close", RtDiskWriteError)                                                     \
  Row(Delete, Delete, "delete", DosAccessDenied, RtWriteProtected + 12)                            \
  Row(CheckCanCreate, CheckCanCreate, "access", DosAccessDenied, RtWriteProtected)                 \
  Row(IdentityOf, IdentityOf, "fstat", RtWriteProtected + 12)                                      \
  Row(IdentityAt, IdentityAt, "lstat", RtWriteProtected + 12, DosAccessDenied)                     \
  Row(Lock, LockCurrentDirectory, "directory lock", RtWriteProtected + 12, DosAccessDenied)        \
  Row(Search, Search, "search", RtWriteProtected + 12, DosAccessDenied)                            \
  Row(Lookup, Lookup, "lookup", RtWriteProtected + 12, DosAccessDenied)                            \
  Row(RunProgram, RunProgram, "program run", DosAccessDenied, DosNotEnoughMemory)                  \
  Row(WriteConsole, WriteConsole, "console write", RtDiskWriteError)

#define VX_FAULT_OP_ID(Id, Method, Name, ...) Id,
enum class FaultOp : std::uint8_t { VX_FAULT_OPERATIONS(VX_FAULT_OP_ID) };
#undef VX_FAULT_OP_ID

struct FaultOperation {
  FaultOp Op;
  const char* Method;       // the Platform method it wraps
  const char* Name;         // for messages
  std::vector<int> Codes;   // what a fault answers by default
};

#define VX_FAULT_OP_ROW(Id, Method, Name, ...) {FaultOp::Id, #Method, Name, {__VA_ARGS__}},
inline const FaultOperation FaultOperations[] = {VX_FAULT_OPERATIONS(VX_FAULT_OP_ROW)};
#undef VX_FAULT_OP_ROW

constexpr std::size_t FaultOpCount = std::size(FaultOperations);
inline const FaultOperation& FaultOperationOf(FaultOp op) { return FaultOperations[static_cast<std::size_t>(op)]; }
inline const char* FaultOpName(FaultOp op) { return FaultOperationOf(op).Name; }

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
  // Every call's count, in the order of FaultOperations.
  const std::array<int, FaultOpCount>& AllCalls() const { return Counts; }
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
  int LockCurrentDirectory(std::uint32_t waitMs) override;
  int IdentityOf(FileHandle h, FileIdentity* identity) override;
  int IdentityAt(const std::string& path, FileIdentity* identity) override;
  int Search(const std::string& pattern, std::uint8_t attrMask, DirListing* found) override;
  int Lookup(const std::string& directory, const std::string& name, std::uint8_t attrMask, DirEntry* entry) override;
  std::vector<std::string> Arguments() override { return UseArgs ? Args : Inner.Arguments(); }
  std::optional<std::string> Environment(const std::string& name) override;
  DateTime Now() override { return Inner.Now(); }
  int RunProgram(const std::string& path, const std::string& tail) override;
  int ExitCodeOfLastRun() override { return Inner.ExitCodeOfLastRun(); }
  int WriteConsole(const char* data, std::size_t n) override;
  void WriteError(const char* data, std::size_t n) override;
  bool ConsoleTakesUtf8() override { return Inner.ConsoleTakesUtf8(); }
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
