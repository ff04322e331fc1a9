#include "platform/Platform.h"

#include "platform/posix/PosixPlatform.h"

namespace {
Platform* Installed = nullptr;
}

Platform& Machine() {
  if (Installed == nullptr) {
    static PosixPlatform host(0, nullptr);
    Installed = &host;
  }
  return *Installed;
}

Platform* UsePlatform(Platform* p) {
  Platform* old = Installed;
  Installed = p;
  return old;
}
