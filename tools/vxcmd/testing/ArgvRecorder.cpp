// A stand-in program for the interpreter's tests.  It appends to the file
// named by VX_RECORD the path it was started from (/proc/self/exe) and then
// each of its arguments, argv[0] first, one to a line, and ends with the
// exit code in VX_EXIT, or by the signal number in VX_SIGNAL.
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("VX_RECORD")) {
    FILE* out = std::fopen(record, "a");
    if (out == nullptr) return 99;
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) < 0) self[0] = '?';
    std::fprintf(out, "%s\n", self);
    for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
  }
  if (const char* signal = std::getenv("VX_SIGNAL")) std::raise(std::atoi(signal));
  const char* code = std::getenv("VX_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
