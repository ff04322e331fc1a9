#include "export/DoorLock.h"

#include <string>
#include <string_view>

#include "export/ExportMessages.h"
#include "platform/Console.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"

namespace {

void Say(std::string_view line) {
  std::string text = "vxpack: ";
  text += line;
  text += '\n';
  Machine().WriteError(text.data(), text.size());
}

}  // namespace

void LockDoorDirectory() {
  const int rc = Machine().LockCurrentDirectory(DoorLockWaitMs);
  if (rc == DosOk) return;
  if (rc == DosLockViolation) {
    // A stop during the wait ends it, as a stop does anywhere else.
    EndOnPendingBreak();
    Say("another vxpack run is working in this directory; nothing was done");
    throw ProgramHalt{ExitDoorBusy};
  }
  // Without the lock a run could mangle another's packet: none is made.
  Say("this directory cannot be locked against another vxpack run (DOS error " + std::to_string(rc) +
      "); nothing was done");
  RaiseRunTimeError(static_cast<std::uint16_t>(rc));
}
