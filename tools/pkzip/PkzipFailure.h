#pragma once
// A failure of the archiver: what it was working on and why it failed,
// reported as "pkzip: <What>: <Why>".
#include <cerrno>
#include <string>

struct PkzipFailure {
  std::string What;
  std::string Why;
  bool DiskFull = false;  // the disk or the quota had no room for the new archive
};

inline bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT; }
