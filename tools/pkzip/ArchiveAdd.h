#pragma once
// Adding files to a zip archive, replacing it only once the new one is
// complete and on the disk.
#include <string>
#include <vector>

// Adds each file to the archive (created when it does not exist), deflated
// at zlib's default level, under its name as written without the
// directory, with its modification time and its permission bits (never
// world-writable).  An entry of the same name without regard to case is
// replaced in its place, so the archive ends with one entry of that name;
// the other entries are copied over as they are.  Names are found as
// DosName.h tells.  Every file is opened before anything is written; the
// new archive is written a piece at a time into a temporary file beside
// the old one and flushed to the disk before it takes the old one's place,
// so nothing is ever held whole in memory.  On any failure the old archive
// is left as it was and PkzipFailure is thrown.
void AddToArchive(const std::string& archiveName, const std::vector<std::string>& fileNames);
