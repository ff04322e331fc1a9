#pragma once
// The end of a packet: once <BBS ID>.REP holds <BBS ID>.MSG whole, the
// message file goes, so that its replies are never packed a second time.
// Each step is put on the disk before the next: the archive's name before
// the message file is deleted (a power cut could otherwise keep the
// deletion and lose the archive, and the replies with it), and the
// deletion before anyone is told that the archive is ready (a power cut
// after the archive was imported could otherwise bring the message file
// back, to be packed again).
#include <string>

// For the archive the run just made.  When it cannot be deleted, the
// message file is emptied, which the next run deletes; when the archive's
// name cannot be put on the disk, or the message file can be neither
// deleted nor emptied, the archive is deleted again and the run ends with
// ExitPackingFailed, the replies kept in the message file.  A deletion
// that cannot be put on the disk ends the run with that run-time error.
// The headers file, when `headers` says it is there, goes with the packet.
void RetirePackedPacket(const std::string& packet, const std::string& archive, bool headers);

// For an archive an earlier run left that holds the message file: the
// message file is deleted once the archive's name is on the disk, and the
// deletion is put on the disk too.  The archive is never deleted, nor is
// the message file emptied: when the directory cannot be flushed first,
// the run ends with ExitPackingFailed, the message file kept; when it
// cannot be deleted, that is said, and the answer is false (it stays, and
// the archive waits).  A deletion that cannot be put on the disk ends the
// run with that run-time error.
bool RetireHeldPacket(const std::string& packet, const std::string& archive);

// An archive from an earlier run is never overwritten or added to.  When
// that run was cut off after packing, its message file is already in the
// archive whole, and goes (RetireHeldPacket); whatever else there is to
// export must wait until the archive has been imported or moved.
struct WaitingArchive {
  bool There = false;        // <BBS ID>.REP is in the door
  bool HoldsPacket = false;  // and <BBS ID>.MSG is there, held whole by it
  // Whether a run stops for it: with replies in VXPOST, or with a message
  // file that stays beside it.
  bool Blocks(bool anySource, bool packetStays) const { return There && (anySource || packetStays); }
};
WaitingArchive LookAtWaitingArchive(const std::string& packet, const std::string& archive);
