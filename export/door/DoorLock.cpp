#include "export/door/DoorLock.h"

#include <string>

#include "export/Complain.h"
#include "export/ExitCodes.h"
#include "platform/Console.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"

void LockDoorDirectory() {
  const int rc = Machine().LockCurrentDirectory(DoorLockWaitMs);
  if (rc == DosOk) return;
  if (rc == DosLockViolation) {
    // A stop during the wait ends it, as a stop does anywhere else.
    StopIfBreakPending();
    Complain("another vxpack run is working in this directory; nothing was done");
    throw ProgramHalt{ExitDoorBusy};
  }
  // Without the lock a run could mangle another's packet: none is made.
  Complain("this directory cannot be locked against another vxpack run (" + DosErrorInWords(rc) +
           "); nothing was done");
  RaiseRunTimeError(static_cast<std::uint16_t>(rc));
}
