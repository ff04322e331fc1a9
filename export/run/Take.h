#pragma once
#include "export/run/ExportRun.h"

namespace run {

// Take: every reply of VXPOST that could be taken is in the packet, on the
// disk, with its source deleted and the ledger finished; run.Tally counts
// them and those left in VXPOST with a warning.  A failure that ends the
// run takes the replies converted before it as far as it can.
void Take(ExportRun& run);

}  // namespace run
