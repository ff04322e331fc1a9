#pragma once
// One file to be packed: found as DosName.h tells, opened and looked at
// before the archive is touched, and read in pieces as it is packed.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

struct InputFile {
  std::string Written;    // the name as on the command line
  std::string EntryName;  // as written (or as named after "="), without its directory
  int Fd = -1;
  mode_t Mode = 0;        // its permission bits
  std::time_t ModTime = 0;
  std::uint64_t Size = 0;

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
};

// Opens the file named as written; written "FILE=ENTRY", the file FILE,
// to be packed under the name ENTRY.  Throws PkzipFailure when it is
// missing, not a regular file or cannot be opened.
void OpenInput(const std::string& argument, InputFile& file);

// Reads the next piece of the file into buffer: the byte count, 0 at its
// end.  Throws PkzipFailure when the read fails.
std::size_t ReadInput(InputFile& file, char* buffer, std::size_t size);
