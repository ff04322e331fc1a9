#include "tools/pkzip/NewArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/pkzip/DosName.h"
#include "tools/pkzip/PkzipFailure.h"

namespace {

// minizip writes an entry's header a field at a time; the buffer gathers
// them, and the deflated data, into large writes.
constexpr std::size_t BufferSize = std::size_t{1} << 16;

}  // namespace

NewArchive::NewArchive(std::string what, std::string finalPath) : What(std::move(what)), FinalPath(std::move(finalPath)) {
  const std::string dir = DirectoryOf(FinalPath);
  std::string pattern = dir + "/." + BaseName(FinalPath) + ".XXXXXX";
  // A name of its own, made with O_EXCL: never one that is there already,
  // a link put in its place included.  The rename over the final name
  // replaces whatever entry stands there, a link too, and writes through
  // none.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw PkzipFailure{What, "cannot create a file in " + dir + ": " + std::strerror(err), IsDiskFull(err)};
  }
  TempPath = pattern;
  File = ::fdopen(fd, "w+b");
  if (File == nullptr) {
    // The destructor does not run for an object whose constructor throws,
    // so the temporary file goes here.
    const std::string why = std::strerror(errno);
    ::close(fd);
    ::unlink(TempPath.c_str());
    throw PkzipFailure{What, "cannot write the new archive: " + why};
  }
  std::setvbuf(File, nullptr, _IOFBF, BufferSize);
}

NewArchive::~NewArchive() {
  if (File != nullptr) std::fclose(File);
  if (!TempPath.empty() && !Placed) ::unlink(TempPath.c_str());
}

zlib_filefunc64_def NewArchive::Functions() {
  zlib_filefunc64_def f{};
  f.zopen64_file = Open;
  f.zread_file = Read;
  f.zwrite_file = Write;
  f.ztell64_file = Tell;
  f.zseek64_file = Seek;
  f.zclose_file = Close;
  f.zerror_file = Error;
  f.opaque = this;
  return f;
}

voidpf ZCALLBACK NewArchive::Open(voidpf opaque, const void*, int) { return static_cast<NewArchive*>(opaque)->File; }

uLong ZCALLBACK NewArchive::Read(voidpf, voidpf stream, void* buffer, uLong size) {
  return static_cast<uLong>(std::fread(buffer, 1, size, static_cast<std::FILE*>(stream)));
}

uLong ZCALLBACK NewArchive::Write(voidpf opaque, voidpf stream, const void* buffer, uLong size) {
  auto* self = static_cast<NewArchive*>(opaque);
  std::size_t put = std::fwrite(buffer, 1, size, static_cast<std::FILE*>(stream));
  if (put < size && self->Errno == 0) self->Errno = errno != 0 ? errno : EIO;
  return static_cast<uLong>(put);
}

ZPOS64_T ZCALLBACK NewArchive::Tell(voidpf opaque, voidpf stream) {
  const off_t at = ::ftello(static_cast<std::FILE*>(stream));
  auto* self = static_cast<NewArchive*>(opaque);
  if (at < 0 && self->Errno == 0) self->Errno = errno != 0 ? errno : EIO;
  return static_cast<ZPOS64_T>(at);
}

long ZCALLBACK NewArchive::Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
  int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
  if (::fseeko(static_cast<std::FILE*>(stream), static_cast<off_t>(offset), whence) == 0) return 0;
  auto* self = static_cast<NewArchive*>(opaque);
  if (self->Errno == 0) self->Errno = errno;
  return -1;
}

// The file stays open when minizip is done with it: it is flushed and
// closed by Place.
int ZCALLBACK NewArchive::Close(voidpf, voidpf) { return 0; }

int ZCALLBACK NewArchive::Error(voidpf opaque, voidpf stream) {
  return static_cast<NewArchive*>(opaque)->Errno != 0 || std::ferror(static_cast<std::FILE*>(stream)) ? 1 : 0;
}

std::string NewArchive::WriteError() const { return Errno == 0 ? "" : std::strerror(Errno); }

bool NewArchive::WriteFoundDiskFull() const { return IsDiskFull(Errno); }

void NewArchive::Fail(const std::string& doing, int err) {
  throw PkzipFailure{What, doing + ": " + std::strerror(err), IsDiskFull(err)};
}

void NewArchive::Place(mode_t mode) {
  if (std::fflush(File) != 0) Fail("cannot write the new archive", errno);
  const int fd = ::fileno(File);
  if (::fchmod(fd, mode) != 0) Fail("cannot set the new archive's mode", errno);
  if (::fsync(fd) != 0) Fail("cannot flush the new archive to the disk", errno);
  std::FILE* file = File;
  File = nullptr;
  if (std::fclose(file) != 0) Fail("cannot write the new archive", errno);
  if (::rename(TempPath.c_str(), FinalPath.c_str()) != 0) Fail("cannot put the new archive in place", errno);
  Placed = true;
}
