#pragma once
#include "export/packet/PacketRecovery.h"
#include "export/run/ExportRun.h"

namespace run {

// Pack: the archive holds the packet whole, and the mark of the packing
// is on the disk; answers what the packet holds.  With nothing to pack,
// or when the archive does not hold the packet, the run ends.
PacketSurvey Pack(ExportRun& run);

}  // namespace run
