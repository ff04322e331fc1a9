#pragma once
// Listing the entries of a zip archive.
#include <cstdio>
#include <string>

// Writes a header line and one line per entry (size, packed size, method,
// date and time, CRC-32, name) to out.  The archive is named as for
// adding (".ZIP" by default, found without regard to case).  Throws
// PkzipFailure when it cannot be read or the listing cannot be written.
void ListArchive(const std::string& archiveName, std::FILE* out);
