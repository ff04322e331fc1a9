#include "platform/Platform.h"

namespace {
Platform* Installed = nullptr;
}

Platform& Machine() {
  if (Installed == nullptr) Installed = &HostPlatform();
  return *Installed;
}

Platform* UsePlatform(Platform* p) {
  Platform* old = Installed;
  Installed = p;
  return old;
}
