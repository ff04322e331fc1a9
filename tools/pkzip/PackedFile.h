#pragma once
// One input file, read whole and deflated with zlib before the archive is
// touched, and a libzip source that hands the deflated data over as it is.
// zlib's own defaults (level 6, an 8-level hash memory) are used: libzip's
// built-in deflate uses a larger hash memory, which here was slower and
// made no smaller archives.
#include <zip.h>

#include <cstdint>
#include <ctime>
#include <string>

struct PackedFile {
  std::string Written;    // the name as on the command line
  std::string EntryName;  // as written, without its directory
  std::time_t ModTime = 0;
  std::uint64_t Size = 0;
  std::uint32_t Crc = 0;  // CRC-32 of the file's data
  std::string Packed;     // the raw deflate stream
  std::uint64_t ReadAt = 0;
  zip_error_t Error{};

  PackedFile() { zip_error_init(&Error); }
  ~PackedFile() { zip_error_fini(&Error); }
  PackedFile(const PackedFile&) = delete;
  PackedFile& operator=(const PackedFile&) = delete;
};

// Finds the file as DosName.h tells, reads it and deflates it.  Throws
// PkzipFailure when it is missing, not a regular file or unreadable.
void PackFile(const std::string& written, PackedFile& file);

// A source for zip_file_add/replace that gives the file's deflated data,
// with its size, CRC-32 and time, so that libzip stores it as it is.  The
// file must outlive the archive.  Null on failure (the archive's error).
zip_source_t* PackedSource(zip_t* archive, PackedFile& file);
