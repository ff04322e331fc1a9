#pragma once
#include "export/run/ExportRun.h"

namespace run {

// Prepare: the door is the run's to take from.  Door files it will not use
// are refused, a packing that was cut off or an archive still waiting ends
// the run, and what a run cut off left is settled; run.Packet is then the
// packet from before that is still to be packed (0 bytes for none).
void Prepare(ExportRun& run);

}  // namespace run
