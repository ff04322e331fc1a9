// Placeholder: the DOS half of the POSIX platform is being written.
#include "platform/DosErrors.h"
#include "platform/PosixPlatform.h"

#include <cstdlib>
#include <unistd.h>

struct PosixDosState {};
PosixDosState* MakeDosState(int, char**) { return new PosixDosState; }
void DestroyState(PosixDosState* s) { delete s; }

int PosixPlatform::Open(const std::string&, FileAccess, FileHandle*) { return DosFileNotFound; }
int PosixPlatform::Read(FileHandle, void*, std::size_t, std::size_t*) { return DosInvalidHandle; }
int PosixPlatform::Write(FileHandle, const void*, std::size_t) { return DosInvalidHandle; }
int PosixPlatform::Seek(FileHandle, std::uint64_t) { return DosInvalidHandle; }
int PosixPlatform::Size(FileHandle, std::uint64_t*) { return DosInvalidHandle; }
int PosixPlatform::Truncate(FileHandle, std::uint64_t) { return DosInvalidHandle; }
int PosixPlatform::Sync(FileHandle) { return DosInvalidHandle; }
int PosixPlatform::Close(FileHandle) { return DosInvalidHandle; }
int PosixPlatform::Delete(const std::string&) { return DosFileNotFound; }
int PosixPlatform::Search(const std::string&, std::uint8_t, std::vector<DirEntry>*) { return DosPathNotFound; }
std::vector<std::string> PosixPlatform::Arguments() { return {}; }
std::optional<std::string> PosixPlatform::Environment(const std::string&) { return std::nullopt; }
DateTime PosixPlatform::Now() { return {}; }
int PosixPlatform::RunProgram(const std::string&, const std::string&) { return DosFileNotFound; }
int PosixPlatform::ExitCodeOfLastRun() { return 0; }
int PosixPlatform::WriteConsole(const char* d, std::size_t n) { return ::write(1, d, n) == (ssize_t)n ? 0 : 101; }
void PosixPlatform::WriteError(const char* d, std::size_t n) { (void)!::write(2, d, n); }
bool PosixPlatform::TakeBreak() { return false; }
void PosixPlatform::Exit(int code) {
  RestoreTerminal();
  std::_Exit(code);
}
