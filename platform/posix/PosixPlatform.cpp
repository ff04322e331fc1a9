#include "platform/posix/PosixPlatform.h"

PosixPlatform::PosixPlatform(int argc, char** argv) : Dos(MakeDosState(argc, argv)), Pc(MakePcState()) {}

PosixPlatform::~PosixPlatform() {
  RestoreTerminal();
  DestroyState(Pc);
  DestroyState(Dos);
}
