#include "export/run/Prepare.h"

#include <string>

#include "export/Complain.h"
#include "export/DoorFiles.h"
#include "export/packet/HeaderSections.h"
#include "export/ExitCodes.h"
#include "export/door/PacketRetirement.h"
#include "export/door/ReplySources.h"
#include "export/door/SettlePlan.h"
#include "export/door/TakenReplies.h"
#include "export/run/RunEnds.h"
#include "export/run/RunPlan.h"
#include "platform/DirSearch.h"
#include "platform/RunTimeError.h"
#include "screen/Alert.h"

namespace {

// Ends the run while an archive from an earlier run waits (see
// WaitingArchive); a message file it holds goes first.
void StopForWaitingArchive(const WaitingArchive& waiting, const std::string& archive, const std::string& packet,
                           bool haveSource, const RunOptions& options) {
  if (waiting.HoldsPacket) (void)RetireHeldPacket(packet, archive);
  if (waiting.Blocks(haveSource, Exists(packet))) {
    ShowAlert(ShortString<255>(archive + " is still waiting: import it into your BBS or move it first."), false,
              FormFor(options));
    throw ProgramHalt{ExitReplyPacketWaiting};
  }
  EndWithNothingToExport(options, archive);
}

// A run cut off while the archiver was packing the message file, which is
// there as it was, with no archive: whether the archive was made and has
// been imported since cannot be known, so the run does not pack it again
// unless told to.  An archive there is a waiting one; the archiver's
// temporary file there means it never finished.
[[noreturn]] void StopForCutOffPacking(const DoorFiles& files) {
  const std::string &id = files.Id, &packet = files.Packet, &archive = files.Archive;
  Complain("a run was cut off while the archiver was packing " + packet + ", and " + archive + " is not here: "
           "either it was never made, or it was made and has been imported into your BBS since.  If it was "
           "imported, delete " + packet + "; if not, run vxpack --pack-again " + id + " to pack it now.");
  throw ProgramHalt{ExitPackingCutOff};
}

}  // namespace

namespace run {

void Prepare(ExportRun& run) {
  const DoorFiles& files = run.Files;
  const RunPlan plan = PlanRun(run.BbsId, run.Options, PlanFor::Run);
  RefuseUnusableDoorFiles(plan.Unusable);
  // Before the archiver's temporary file goes, since it says whether a
  // packing that was cut off ever finished.
  if (plan.CutOffPacking && !plan.PacksAgain) StopForCutOffPacking(files);
  // Under the lock, a copy of a packet that an archiver left is garbage:
  // that archiver was killed before it put the copy in place.
  RemoveArchiverTemporaries(files.Id, plan.Temporaries);

  if (plan.Waiting.There) {
    if (plan.SearchFailure) throw *plan.SearchFailure;
    try {
      StopForWaitingArchive(plan.Waiting, files.Archive, files.Packet, plan.AnySource, run.Options);
    } catch (const ProgramHalt&) {
      // The mark of a packing goes with the packet it names, and so does
      // the headers file.
      if (!Exists(files.Packet)) {
        DropPackingMark(run.BbsId);
        DropSectionsWithoutPacket(files.Headers, files.Packet);
      }
      throw;
    }
  }

  // What a run cut off before left behind is settled before anything new
  // is taken.
  if (plan.SettleFailure) throw *plan.SettleFailure;
  if (plan.Settle->Refused) {
    Complain(plan.Settle->Refusal);
    throw ProgramHalt{ExitDoorFileRefused};
  }
  run.Packet.Bytes = CarryOutSettle(*plan.Facts, *plan.Settle).CompleteBytes;
}

}  // namespace run
