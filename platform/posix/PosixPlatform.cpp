#include "platform/posix/PosixPlatform.h"

Platform& HostPlatform() {
  static PosixPlatform host(0, nullptr);
  return host;
}

PosixPlatform::PosixPlatform(int argc, char** argv) : Dos(MakeDosState(argc, argv)), Pc(MakePcState()) {}

PosixPlatform::~PosixPlatform() {
  RestoreTerminal();
  DestroyState(Pc);
  DestroyState(Dos);
}
