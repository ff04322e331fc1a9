#include "export/door/PacketRetirement.h"

#include "export/packet/ArchiveCheck.h"
#include "export/Complain.h"
#include "export/DoorFiles.h"
#include "export/packet/HeaderSections.h"
#include "export/ExitCodes.h"
#include "export/packet/PacketRecovery.h"
#include "export/door/ReplySources.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"
#include "util/Files.h"

namespace {

// Puts the door directory, which holds `path`, on the disk: 0 or the code.
int FlushDoor(const std::string& path) { return Machine().SyncDirectoryOf(path); }

// After the message file was deleted: the deletion goes on the disk before
// the closing lines say that the archive is ready.
// The headers file goes with its packet, when there is one; one left (the
// deletion fails, or a power cut brings it back) is removed by the next
// run's settle, as it goes with no packet.
void FlushDeletion(const std::string& packet, const std::string& archive, bool headers) {
  const int rc = FlushDoor(packet);
  if (rc == 0) {
    if (headers) (void)EraseFile(HeadersBeside(packet));
    return;
  }
  Complain(packet + " was deleted, since " + archive + " holds its messages, but the deletion could not be flushed "
           "to the disk (" + DosErrorInWords(rc) + "): import " + archive + ", and should " + packet +
           " come back after a power failure, delete it rather than pack it again.");
  RaiseRunTimeError(static_cast<std::uint16_t>(rc));
}

// The archive is taken back and the replies wait in the message file for
// the next run; `why` says what went wrong.
[[noreturn]] void WithdrawArchive(const std::string& why, const std::string& packet, const std::string& archive) {
  if (const int gone = EraseFile(archive); gone != 0) {
    Complain(why + ", and " + archive + " could not be deleted (" + DosErrorInWords(gone) + "): " + archive +
             " and " + packet + " both hold your messages, so import " + archive + " and delete " + packet +
             " yourself, or delete " + archive + " and run vxpack again, but not both, or they are posted twice.");
  } else {
    Complain(why + ", so " + archive + " was deleted again, lest its messages be posted twice; they are kept in " +
             packet + " for the next run.");
  }
  throw ProgramHalt{ExitPackingFailed};
}

}  // namespace

void RetirePackedPacket(const std::string& packet, const std::string& archive, bool headers) {
  if (const int rc = FlushDoor(archive); rc != 0)
    WithdrawArchive("packing failed: the door directory could not be flushed to the disk once " + archive +
                        " was made (" + DosErrorInWords(rc) + ")",
                    packet, archive);
  const int rc = EraseFile(packet);
  if (rc == 0) {
    FlushDeletion(packet, archive, headers);
    return;
  }
  const std::string why = packet + " could not be deleted (" + DosErrorInWords(rc) + ")";
  try {
    // Emptied, it holds nothing to be posted twice; the cut is on the disk
    // when it returns.
    TruncatePacket(packet, 0);
  } catch (const RunTimeError&) {
    WithdrawArchive(why + " nor emptied", packet, archive);
  }
  Complain("warning: " + why + ", so it was emptied; the next run deletes it.");
}

bool RetireHeldPacket(const std::string& packet, const std::string& archive) {
  if (const int rc = FlushDoor(archive); rc != 0) {
    Complain(archive + " holds " + packet + ", but the door directory could not be flushed to the disk (" +
             DosErrorInWords(rc) + "), so " + packet + " is kept: run vxpack again once the disk works, or import " +
             archive + " and then delete " + packet + " yourself, or its messages are posted twice.");
    throw ProgramHalt{ExitPackingFailed};
  }
  const bool headers = SectionsThere(HeadersBeside(packet));
  if (const int rc = EraseFile(packet); rc != 0) {
    Complain(packet + " is already in " + archive + " but could not be deleted (" + DosErrorInWords(rc) +
             "): import " + archive + " and then delete " + packet + " yourself, or its messages are posted twice.");
    return false;
  }
  FlushDeletion(packet, archive, headers);
  return true;
}

WaitingArchive LookAtWaitingArchive(const std::string& packet, const std::string& archive) {
  WaitingArchive waiting;
  waiting.There = Exists(archive);
  waiting.HoldsPacket =
      waiting.There && Exists(packet) && CheckArchiveHolds(archive, packet).Verdict == ArchiveVerdict::Holds;
  return waiting;
}
