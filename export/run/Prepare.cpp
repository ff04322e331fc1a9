#include "export/run/Prepare.h"

#include <string>

#include "export/Complain.h"
#include "export/DoorFiles.h"
#include "export/ExitCodes.h"
#include "export/PacketRetirement.h"
#include "export/ReplySources.h"
#include "export/SettlePlan.h"
#include "export/TakenReplies.h"
#include "export/run/RunEnds.h"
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
void StopForCutOffPacking(const ShortString<8>& bbsId, const RunOptions& options) {
  if (options.PackAgain || !PackingWasCutOff(bbsId)) return;
  const DoorFiles files(bbsId.View());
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
  RefuseUnusableDoorFiles(files.Id);
  // Before the archiver's temporary file goes, since it says whether a
  // packing that was cut off ever finished.
  StopForCutOffPacking(run.BbsId, run.Options);
  // Under the lock, a copy of a packet that an archiver left is garbage:
  // that archiver was killed before it put the copy in place.
  RemoveArchiverTemporaries(files.Id);

  if (const WaitingArchive waiting = LookAtWaitingArchive(files.Packet, files.Archive); waiting.There) {
    SearchRec entry;
    FindFirst(SourcePattern, AttrAnyFile, entry);
    try {
      StopForWaitingArchive(waiting, files.Archive, files.Packet, SearchFound(SourceDirectoryName), run.Options);
    } catch (const ProgramHalt&) {
      // The mark of a packing goes with the packet it names.
      if (!Exists(files.Packet)) DropPackingMark(run.BbsId);
      throw;
    }
  }

  // What a run cut off before left behind is settled before anything new
  // is taken.
  try {
    run.Packet.Bytes = SettleDoor(run.BbsId).CompleteBytes;
  } catch (const SettleRefused& refused) {
    Complain(refused.Line);
    throw ProgramHalt{ExitDoorFileRefused};
  }
}

}  // namespace run
