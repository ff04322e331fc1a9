#pragma once
// What the four stages of one export run share: the door's files, the
// options, the packet as it grows, the tally of VXPOST's entries, and the
// mark of a packing.
#include <cstdint>
#include <optional>
#include <string>

#include "export/packet/ConvertMessage.h"
#include "export/DoorFiles.h"
#include "export/packet/PacketRecovery.h"
#include "export/RunOptions.h"
#include "export/door/TakenReplies.h"
#include "platform/Console.h"
#include "platform/ShortString.h"

// What the run did with the entries of VXPOST.
struct RunTally {
  int Taken = 0;  // converted, with their sources deleted
  int Left = 0;   // left in VXPOST: skipped, or kept because their source could not be deleted
};

// The packet's length in bytes (0 for none) while the run takes replies.
struct PacketState {
  std::string Path;
  std::uint64_t Bytes = 0;
  // Whether the packet's name is known to be on the disk: made empty with
  // the ledger, whose flush of the directory put it there.  A packet made
  // by a conversion needs a flush of its own.
  bool NameFlushed = false;
};

// What the stages of one export run share.
struct ExportRun {
  ExportRun(const ShortString<8>& bbsId, const RunOptions& options)
      : BbsId(bbsId),
        Files(bbsId.View()),
        Options(options),
        Marking(options.PrivateReplies ? PrivateMarking::Every : PrivateMarking::EMailOnly),
        Packet{Files.Packet, 0},
        Ledger(bbsId) {}
  // The run leaves no note of its packet behind: a later run in the same
  // process walks the packet as a new process does.
  ~ExportRun() { ForgetCompletePacket(); }
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;
  const ShortString<8> BbsId;
  const DoorFiles Files;
  const RunOptions Options;
  const PrivateMarking Marking;
  PacketState Packet;
  RunTally Tally;
  // The ledger of the replies taken, which after the last batch is the
  // mark of the packing as well (MarkPacking).
  TakenReplies Ledger;
  // From the archiver's start to the end of the run.
  std::optional<HeldBreaks> BreaksHeld;
  // Whether the packet has a headers file, as packing found it.
  bool HeadersThere = false;
};
