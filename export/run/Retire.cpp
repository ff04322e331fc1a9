#include "export/run/Retire.h"

#include "export/Complain.h"
#include "export/door/PacketRetirement.h"
#include "export/door/ReplySources.h"
#include "export/run/RunEnds.h"
#include "platform/RunTimeError.h"

namespace run {

void Retire(ExportRun& run, const PacketSurvey& held) {
  const DoorFiles& files = run.Files;
  try {
    RetirePackedPacket(files.Packet, files.Archive, run.HeadersThere);
  } catch (const ProgramHalt&) {
    // The archive was taken back: nothing holds the packet.
    if (!Exists(files.Archive))
      if (const int rc = run.Ledger.EndPacking(); rc != 0)
        Complain(MarkLeft(files, rc) + ", but its archive was deleted again: vxpack --pack-again " + files.Id +
                 " packs it.");
    throw;
  }
  // The packet is gone, and that is on the disk: the mark no longer
  // counts, whatever becomes of it.
  (void)run.Ledger.EndPacking(false);
  ReportPacked(files.Archive, HoldsLine(files.Archive, held), run.Tally.Left, run.Options);
}

}  // namespace run
