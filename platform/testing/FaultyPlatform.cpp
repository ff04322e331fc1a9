#include "platform/testing/FaultyPlatform.h"

#include "platform/RunTimeError.h"

bool FaultyPlatform::Fails(FaultOp op, const std::string& path) {
  int nth = ++Counts[static_cast<std::size_t>(op)];
  bool fails = FaultCode != 0 && op == FaultAt && nth == FaultNth;
  CallLog.push_back(Call{op, path, fails});
  if (BeforeCall) BeforeCall(CallLog.back(), nth);
  if (fails) FaultFired = true;
  return fails;
}

std::string FaultyPlatform::PathOf(FileHandle h) const {
  auto it = HandlePaths.find(h);
  return it == HandlePaths.end() ? std::string() : it->second;
}

int FaultyPlatform::Open(const std::string& path, FileAccess access, FileHandle* handle) {
  if (Fails(FaultOp::Open, path)) return FaultCode;
  int rc = Inner.Open(path, access, handle);
  if (rc == 0) HandlePaths[*handle] = path;
  return rc;
}

int FaultyPlatform::Read(FileHandle h, void* buffer, std::size_t n, std::size_t* got) {
  if (Fails(FaultOp::Read, PathOf(h))) {
    *got = 0;
    return FaultCode;
  }
  return Inner.Read(h, buffer, n, got);
}

int FaultyPlatform::Write(FileHandle h, const void* data, std::size_t n) {
  if (Fails(FaultOp::Write, PathOf(h))) {
    // A disk that fills up takes the first part of the bytes.
    if (n > 1) (void)Inner.Write(h, data, n / 2);
    return FaultCode;
  }
  return Inner.Write(h, data, n);
}

int FaultyPlatform::ReadAt(FileHandle h, std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) {
  if (Fails(FaultOp::ReadAt, PathOf(h))) {
    *got = 0;
    return FaultCode;
  }
  return Inner.ReadAt(h, offset, buffer, n, got);
}

int FaultyPlatform::WriteAt(FileHandle h, std::uint64_t offset, const void* data, std::size_t n) {
  if (Fails(FaultOp::WriteAt, PathOf(h))) {
    if (n > 1) (void)Inner.WriteAt(h, offset, data, n / 2);
    return FaultCode;
  }
  return Inner.WriteAt(h, offset, data, n);
}

int FaultyPlatform::Seek(FileHandle h, std::uint64_t offset) {
  if (Fails(FaultOp::Seek, PathOf(h))) return FaultCode;
  return Inner.Seek(h, offset);
}

int FaultyPlatform::Size(FileHandle h, std::uint64_t* size) {
  if (Fails(FaultOp::Size, PathOf(h))) return FaultCode;
  return Inner.Size(h, size);
}

int FaultyPlatform::Truncate(FileHandle h, std::uint64_t size) {
  if (Fails(FaultOp::Truncate, PathOf(h))) return FaultCode;
  return Inner.Truncate(h, size);
}

int FaultyPlatform::Sync(FileHandle h) {
  if (Fails(FaultOp::Sync, PathOf(h))) return FaultCode;
  return Inner.Sync(h);
}

int FaultyPlatform::SyncDirectoryOf(const std::string& path) {
  if (Fails(FaultOp::SyncDirectory, path)) return FaultCode;
  return Inner.SyncDirectoryOf(path);
}

int FaultyPlatform::Close(FileHandle h) {
  const bool fails = Fails(FaultOp::Close, PathOf(h));
  // A close that reports an error has given the handle up all the same.
  int rc = Inner.Close(h);
  HandlePaths.erase(h);
  return fails ? FaultCode : rc;
}

int FaultyPlatform::IdentityOf(FileHandle h, FileIdentity* identity) {
  if (Fails(FaultOp::IdentityOf, PathOf(h))) return FaultCode;
  return Inner.IdentityOf(h, identity);
}

int FaultyPlatform::IdentityAt(const std::string& path, FileIdentity* identity) {
  if (Fails(FaultOp::IdentityAt, path)) return FaultCode;
  return Inner.IdentityAt(path, identity);
}

int FaultyPlatform::Delete(const std::string& path) {
  if (Fails(FaultOp::Delete, path)) return FaultCode;
  return Inner.Delete(path);
}

int FaultyPlatform::CheckCanCreate(const std::string& path) {
  if (Fails(FaultOp::CheckCanCreate, path)) return FaultCode;
  return Inner.CheckCanCreate(path);
}

int FaultyPlatform::LockCurrentDirectory(std::uint32_t waitMs) {
  if (Fails(FaultOp::Lock, "")) return FaultCode;
  return Inner.LockCurrentDirectory(waitMs);
}

int FaultyPlatform::Search(const std::string& pattern, std::uint8_t attrMask, DirListing* found) {
  if (Fails(FaultOp::Search, pattern)) {
    found->Clear();
    return FaultCode;
  }
  return Inner.Search(pattern, attrMask, found);
}

int FaultyPlatform::Lookup(const std::string& directory, const std::string& name, std::uint8_t attrMask,
                           DirEntry* entry) {
  if (Fails(FaultOp::Lookup, directory + name)) return FaultCode;
  return Inner.Lookup(directory, name, attrMask, entry);
}

int FaultyPlatform::RunProgram(const std::string& path, const std::string& tail) {
  if (Fails(FaultOp::RunProgram, path)) return FaultCode;
  return Inner.RunProgram(path, tail);
}

std::optional<std::string> FaultyPlatform::Environment(const std::string& name) {
  if (auto it = Env.find(name); it != Env.end()) return it->second;
  return Inner.Environment(name);
}

int FaultyPlatform::WriteConsole(const char* data, std::size_t n) {
  if (Fails(FaultOp::WriteConsole, "")) return FaultCode;
  if (ConsoleSink == nullptr) return Inner.WriteConsole(data, n);
  ConsoleSink->append(data, n);
  return 0;
}

void FaultyPlatform::WriteError(const char* data, std::size_t n) {
  if (ErrorSink == nullptr) return Inner.WriteError(data, n);
  ErrorSink->append(data, n);
}

void FaultyPlatform::Exit(int code) { throw ProgramHalt{code}; }
