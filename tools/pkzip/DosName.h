#pragma once
// File names as a DOS user writes them, on a file system that tells case:
// "\" separates directories like "/", and a name that does not exist as
// written matches an entry of its directory without regard to case.
#include <optional>
#include <string>

// The name with every "\" turned into "/".
std::string PosixName(const std::string& name);

// The last component of a name: what follows its last "/" or "\".
std::string BaseName(const std::string& name);

// The directory part of a (POSIX) path: "." when it has none.
std::string DirectoryOf(const std::string& path);

// The name with ".ZIP" added when its last component has no extension.
std::string WithDefaultExtension(const std::string& name);

// The path of the existing entry a (POSIX) path names: the path itself when
// it exists, else the one entry of its directory that matches its last
// component without regard to case; nothing when there is none.  Throws
// PkzipFailure when several entries match and none exactly, or when the
// names of the directory cannot be read.
std::optional<std::string> ResolveDosName(const std::string& path);
