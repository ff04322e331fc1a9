#pragma once
// A failure of the archiver: what it was working on and why it failed,
// reported as "pkzip: <What>: <Why>".
#include <string>

struct PkzipFailure {
  std::string What;
  std::string Why;
};
