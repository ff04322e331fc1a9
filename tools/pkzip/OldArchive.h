#pragma once
// The archive that is there before a run: read through minizip's unzip
// a piece at a time, its entries handed out in their order and copied
// into the new archive as they stand, without being unpacked.
#include <sys/types.h>
#include <unzip.h>
#include <zip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OldArchive {
 public:
  struct Entry {
    std::string Name;
    unz_file_info64 Info{};
    std::vector<char> Extra;  // of the central directory
    std::string Comment;
  };

  // Opens the archive at path, which must be a writable regular file and a
  // zip archive.  Throws PkzipFailure (about `what`) when it is not.
  OldArchive(std::string what, const std::string& path);
  ~OldArchive();
  OldArchive(const OldArchive&) = delete;
  OldArchive& operator=(const OldArchive&) = delete;

  // Its permission bits, for the new archive.
  mode_t Mode() const { return FileMode; }
  // Its comment, empty when it has none.
  std::string Comment() const;
  // Calls visit for each entry, in the order of the central directory.
  // Throws PkzipFailure when the directory cannot be read.
  void ForEachEntry(const std::function<void(const Entry&)>& visit);
  // Copies the entry being visited into the zip writer as it stands: its
  // packed data, CRC-32, sizes, time, attributes, extra fields and
  // comment.  False when writing failed; throws PkzipFailure when reading
  // the old archive did.
  bool CopyEntry(const Entry& entry, zipFile zip);

 private:
  [[noreturn]] void Unreadable() const;

  std::string What;
  unzFile Zip = nullptr;
  mode_t FileMode = 0;
};
