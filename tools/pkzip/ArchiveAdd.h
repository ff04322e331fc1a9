#pragma once
// Adding files to a zip archive, replacing it only once the new one is
// complete and on the disk.
#include <string>
#include <vector>

// Adds each file to the archive (created when it does not exist), deflated,
// under its name as written without the directory, and with its
// modification time.  An entry of the same name without regard to case is
// replaced, so the archive ends with one entry of that name.  Names are
// found as DosName.h tells.  The new archive is built in memory, written
// to a temporary file beside the old one and flushed to the disk before it
// takes the old one's place; on any failure the old archive is left as it
// was and PkzipFailure is thrown.
void AddToArchive(const std::string& archiveName, const std::vector<std::string>& fileNames);
