#include "tools/pkzip/ArchiveList.h"

#include <unzip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/pkzip/DosName.h"
#include "tools/pkzip/PkzipFailure.h"

namespace {

std::string MethodName(uLong method) {
  switch (method) {
    case 0: return "Stored";
    case Z_DEFLATED: return "Deflated";
    default: return "Method" + std::to_string(method);
  }
}

struct Reader {
  unzFile Zip;
  ~Reader() { unzClose(Zip); }
};

}  // namespace

void ListArchive(const std::string& archiveName, std::FILE* out) {
  const std::string what = WithDefaultExtension(archiveName);
  std::optional<std::string> path = ResolveDosName(PosixName(what));
  if (!path) throw PkzipFailure{what, "no such archive"};
  Reader archive{unzOpen64(path->c_str())};
  if (archive.Zip == nullptr) throw PkzipFailure{what, "Not a zip archive"};
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive.Zip, &global) != UNZ_OK) throw PkzipFailure{what, "Not a zip archive"};
  std::fprintf(out, "%10s  %10s  %-8s  %-10s  %-5s  %-8s  %s\n", "Size", "Packed", "Method", "Date", "Time", "CRC-32",
               "Name");
  int step = global.number_entry == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(archive.Zip);
  for (; step != UNZ_END_OF_LIST_OF_FILE; step = unzGoToNextFile(archive.Zip)) {
    unz_file_info64 info{};
    if (step != UNZ_OK || unzGetCurrentFileInfo64(archive.Zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      throw PkzipFailure{what, "the archive is damaged and cannot be read"};
    std::vector<char> name(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(archive.Zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                0) != UNZ_OK)
      throw PkzipFailure{what, "the archive is damaged and cannot be read"};
    const tm_unz& t = info.tmu_date;
    std::fprintf(out, "%10llu  %10llu  %-8s  %04u-%02u-%02u  %02u:%02u  %08lx  %s\n",
                 static_cast<unsigned long long>(info.uncompressed_size),
                 static_cast<unsigned long long>(info.compressed_size), MethodName(info.compression_method).c_str(),
                 t.tm_year, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, info.crc, name.data());
  }
  if (std::fflush(out) != 0 || std::ferror(out)) throw PkzipFailure{"standard output", std::strerror(errno)};
}
