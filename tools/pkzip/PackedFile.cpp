#include "tools/pkzip/PackedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "tools/pkzip/DosName.h"
#include "tools/pkzip/PkzipFailure.h"

namespace {

constexpr int DeflateLevel = 6;
constexpr int DeflateMemLevel = 8;

// Reads the file to its end in pieces, each added to the CRC-32 and fed to
// the deflater on the way, so that only the deflated data is kept.
void ReadAndDeflate(int fd, PackedFile& file, std::uint64_t sizeHint) {
  z_stream z{};
  if (deflateInit2(&z, DeflateLevel, Z_DEFLATED, -MAX_WBITS, DeflateMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw PkzipFailure{file.Written, "cannot start deflating"};
  }
  struct Ender {
    z_stream* Stream;
    ~Ender() { deflateEnd(Stream); }
  } ender{&z};
  // Room for text deflated to a third; grown when that is not enough.
  std::string& out = file.Packed;
  out.resize(static_cast<std::size_t>(sizeHint / 3) + 65536);
  std::size_t done = 0;
  uLong crc = crc32(0, nullptr, 0);
  std::vector<char> piece(std::size_t{1} << 16);
  char* buffer = piece.data();
  bool atEnd = false;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && !atEnd) {
      ssize_t got = ::read(fd, buffer, piece.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw PkzipFailure{file.Written, std::strerror(errno)};
      atEnd = got == 0;
      crc = crc32(crc, reinterpret_cast<Bytef*>(buffer), static_cast<uInt>(got));
      file.Size += static_cast<std::uint64_t>(got);
      z.next_in = reinterpret_cast<Bytef*>(buffer);
      z.avail_in = static_cast<uInt>(got);
    }
    if (done == out.size()) out.resize(out.size() + out.size() / 2 + 65536);
    std::size_t room = std::min<std::size_t>(out.size() - done, UINT32_MAX);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    z.avail_out = static_cast<uInt>(room);
    rc = deflate(&z, atEnd ? Z_FINISH : Z_NO_FLUSH);
    done += room - z.avail_out;
    if (rc == Z_STREAM_ERROR) throw PkzipFailure{file.Written, "deflating failed"};
  }
  out.resize(done);
  file.Crc = static_cast<std::uint32_t>(crc);
}

zip_int64_t PackedCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* file = static_cast<PackedFile*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      file->ReadAt = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      zip_uint64_t n = std::min<zip_uint64_t>(len, file->Packed.size() - file->ReadAt);
      std::memcpy(data, file->Packed.data() + file->ReadAt, n);
      file->ReadAt += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &file->Error);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME |
                  ZIP_STAT_ENCRYPTION_METHOD;
      st->size = file->Size;
      st->comp_size = file->Packed.size();
      st->comp_method = ZIP_CM_DEFLATE;
      st->crc = file->Crc;
      st->mtime = file->ModTime;
      st->encryption_method = ZIP_EM_NONE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&file->Error, data, len);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&file->Error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

void PackFile(const std::string& written, PackedFile& file) {
  file.Written = written;
  file.EntryName = BaseName(written);
  if (file.EntryName.empty()) throw PkzipFailure{written, "no file name"};
  std::optional<std::string> path = ResolveDosName(PosixName(written));
  if (!path) throw PkzipFailure{written, "no such file"};
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PkzipFailure{written, std::strerror(errno)};
  try {
    struct stat st;
    if (::fstat(fd, &st) != 0) throw PkzipFailure{written, std::strerror(errno)};
    if (S_ISDIR(st.st_mode)) throw PkzipFailure{written, "is a directory"};
    if (!S_ISREG(st.st_mode)) throw PkzipFailure{written, "not a regular file"};
    file.ModTime = st.st_mtime;
    ReadAndDeflate(fd, file, static_cast<std::uint64_t>(st.st_size));
    ::close(fd);
    fd = -1;
  } catch (const std::bad_alloc&) {
    if (fd >= 0) ::close(fd);
    throw PkzipFailure{written, "not enough memory"};
  } catch (...) {
    if (fd >= 0) ::close(fd);
    throw;
  }
}

zip_source_t* PackedSource(zip_t* archive, PackedFile& file) {
  return zip_source_function(archive, PackedCallback, &file);
}
