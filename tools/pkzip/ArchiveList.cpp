#include "tools/pkzip/ArchiveList.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "tools/pkzip/DosName.h"
#include "tools/pkzip/PkzipFailure.h"

namespace {

std::string MethodName(zip_uint16_t method) {
  switch (method) {
    case ZIP_CM_STORE: return "Stored";
    case ZIP_CM_DEFLATE: return "Deflated";
    default: return "Method" + std::to_string(method);
  }
}

}  // namespace

void ListArchive(const std::string& archiveName, std::FILE* out) {
  const std::string what = WithDefaultExtension(archiveName);
  std::optional<std::string> path = ResolveDosName(PosixName(what));
  if (!path) throw PkzipFailure{what, "no such archive"};
  int code = 0;
  zip_t* archive = zip_open(path->c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw PkzipFailure{what, why};
  }
  std::fprintf(out, "%10s  %10s  %-8s  %-10s  %-5s  %-8s  %s\n", "Size", "Packed", "Method", "Date", "Time", "CRC-32", "Name");
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      std::string why = zip_strerror(archive);
      zip_discard(archive);
      throw PkzipFailure{what, why};
    }
    char date[16] = "?", clock[8] = "?";
    std::tm local{};
    if ((st.valid & ZIP_STAT_MTIME) && localtime_r(&st.mtime, &local) != nullptr) {
      std::strftime(date, sizeof date, "%Y-%m-%d", &local);
      std::strftime(clock, sizeof clock, "%H:%M", &local);
    }
    std::fprintf(out, "%10llu  %10llu  %-8s  %-10s  %-5s  %08x  %s\n", static_cast<unsigned long long>(st.size),
                 static_cast<unsigned long long>(st.comp_size), MethodName(st.comp_method).c_str(), date, clock,
                 static_cast<unsigned>(st.crc), st.name);
  }
  zip_discard(archive);
  if (std::fflush(out) != 0 || std::ferror(out)) throw PkzipFailure{"standard output", std::strerror(errno)};
}
