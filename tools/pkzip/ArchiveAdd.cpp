#include "tools/pkzip/ArchiveAdd.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>

#include "common/IgnoringCase.h"
#include "tools/pkzip/DosName.h"
#include "tools/pkzip/InputFile.h"
#include "tools/pkzip/NewArchive.h"
#include "tools/pkzip/OldArchive.h"
#include "tools/pkzip/PkzipFailure.h"

namespace {

constexpr int DeflateMemLevel = 8;  // zlib's default
constexpr std::size_t PieceSize = std::size_t{1} << 16;
// Made by Unix (3) with the features of version 2.0, so that an unpacker
// takes the permission bits from the high half of the external attributes.
constexpr uLong MadeByUnix = (3u << 8) | 20u;
constexpr std::uint64_t Zip64Threshold = 0xFFFFFFFFu;
constexpr uLong DosReadOnly = 0x01;

// Holds back the signals that end a process from the terminal or a
// shutdown while the temporary file exists, so that a run stopped by one
// first removes it; the signal takes effect when this is gone.
struct HeldSignals {
  sigset_t Previous;
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &Previous);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &Previous, nullptr); }
};

// Closes the zip writer unless it was closed in order; the file is then
// thrown away.
struct Writer {
  zipFile Zip = nullptr;
  ~Writer() {
    if (Zip != nullptr) zipClose(Zip, nullptr);
  }
};

// The mode a new archive gets: what the umask leaves of 0666.
mode_t DefaultMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The local date and time of t as the zip header keeps it.
tm_zip ZipTime(std::time_t t) {
  std::tm local{};
  tm_zip z{};
  if (::localtime_r(&t, &local) == nullptr || local.tm_year + 1900 < 1980) {
    z.tm_year = 1980;
    z.tm_mday = 1;
    return z;
  }
  z.tm_sec = static_cast<uInt>(local.tm_sec > 59 ? 59 : local.tm_sec);
  z.tm_min = static_cast<uInt>(local.tm_min);
  z.tm_hour = static_cast<uInt>(local.tm_hour);
  z.tm_mday = static_cast<uInt>(local.tm_mday);
  z.tm_mon = static_cast<uInt>(local.tm_mon);
  z.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return z;
}

// A write error of the new archive, with why when the file said why.
[[noreturn]] void WriteFailed(const std::string& what, const NewArchive& out) {
  std::string why = out.WriteError();
  throw PkzipFailure{what, "cannot write the new archive" + (why.empty() ? std::string() : ": " + why),
                     out.WriteFoundDiskFull()};
}

// Deflates one input into the archive as a new entry: its permission bits
// without the world's write bit, and the DOS read-only bit when its owner
// cannot write it.
void WriteInput(const std::string& what, zipFile zip, NewArchive& out, InputFile& input) {
  zip_fileinfo info{};
  info.tmz_date = ZipTime(input.ModTime);
  const mode_t mode = S_IFREG | (input.Mode & 0777 & ~static_cast<mode_t>(S_IWOTH));
  info.external_fa = static_cast<uLong>(mode) << 16 | ((input.Mode & S_IWUSR) ? 0 : DosReadOnly);
  const int zip64 = input.Size >= Zip64Threshold ? 1 : 0;
  if (zipOpenNewFileInZip4_64(zip, input.EntryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DeflateMemLevel, Z_DEFAULT_STRATEGY, nullptr, 0,
                              MadeByUnix, 0, zip64) != ZIP_OK)
    WriteFailed(what, out);
  std::vector<char> piece(PieceSize);
  for (std::size_t got; (got = ReadInput(input, piece.data(), piece.size())) > 0;)
    if (zipWriteInFileInZip(zip, piece.data(), static_cast<unsigned>(got)) != ZIP_OK) WriteFailed(what, out);
  if (zipCloseFileInZip(zip) != ZIP_OK) WriteFailed(what, out);
}

// The input of this name without regard to case, if any.
InputFile* InputNamed(const std::vector<InputFile*>& inputs, const std::string& name) {
  for (InputFile* input : inputs)
    if (SameIgnoringCase(input->EntryName, name)) return input;
  return nullptr;
}

}  // namespace

void AddToArchive(const std::string& archiveName, const std::vector<std::string>& fileNames) {
  const std::string what = WithDefaultExtension(archiveName);
  const std::string written = PosixName(what);
  const std::optional<std::string> oldPath = ResolveDosName(written);

  // Every input is found and opened first, so that a missing or unreadable
  // one stops the run with nothing written.  A name given twice is packed
  // once, where it came first, from the last file of that name.
  std::deque<InputFile> opened;
  std::vector<InputFile*> inputs;
  for (const auto& name : fileNames) {
    InputFile& input = opened.emplace_back();
    OpenInput(name, input);
    auto same = std::find_if(inputs.begin(), inputs.end(),
                             [&](const InputFile* i) { return SameIgnoringCase(i->EntryName, input.EntryName); });
    if (same != inputs.end()) *same = &input;
    else inputs.push_back(&input);
  }

  std::optional<OldArchive> old;
  if (oldPath) old.emplace(what, *oldPath);

  HeldSignals held;
  NewArchive out(what, oldPath.value_or(written));
  zlib_filefunc64_def functions = out.Functions();
  Writer writer;
  writer.Zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  if (writer.Zip == nullptr) WriteFailed(what, out);

  // The old entries in their order, the first of an input's name replaced
  // by it and any other of that name dropped; then the inputs left over.
  std::vector<const InputFile*> done;
  auto isDone = [&](const InputFile* input) { return std::find(done.begin(), done.end(), input) != done.end(); };
  if (old) {
    old->ForEachEntry([&](const OldArchive::Entry& entry) {
      InputFile* input = InputNamed(inputs, entry.Name);
      if (input == nullptr) {
        if (!old->CopyEntry(entry, writer.Zip)) WriteFailed(what, out);
      } else if (!isDone(input)) {
        WriteInput(what, writer.Zip, out, *input);
        done.push_back(input);
      }
    });
  }
  for (InputFile* input : inputs)
    if (!isDone(input)) WriteInput(what, writer.Zip, out, *input);
  const std::string comment = old ? old->Comment() : std::string();
  zipFile zip = writer.Zip;
  writer.Zip = nullptr;
  if (zipClose(zip, comment.empty() ? nullptr : comment.c_str()) != ZIP_OK) WriteFailed(what, out);
  // minizip does not look at every answer it gets (a failed position
  // query, for one): any failure on the way spoils the archive.
  if (!out.WriteError().empty()) WriteFailed(what, out);
  out.Place(old ? old->Mode() : DefaultMode());
}
