#pragma once
#include "export/packet/PacketRecovery.h"
#include "export/run/ExportRun.h"

namespace run {

// Retire: the packet is gone, its archive ready to import, the mark of the
// packing removed, and the closing lines written.
void Retire(ExportRun& run, const PacketSurvey& held);

}  // namespace run
