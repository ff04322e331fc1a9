#include "export/run/Take.h"

#include <deque>
#include <string>
#include <vector>

#include "export/Complain.h"
#include "export/packet/ConvertMessage.h"
#include "export/packet/PacketRecovery.h"
#include "export/door/ReplySources.h"
#include "export/door/SettlePlan.h"
#include "export/run/Batch.h"
#include "export/run/RunEnds.h"
#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "util/Files.h"

namespace {

// A conversion that failed puts the packet back as it was before it; should
// that have failed as well, what it left of its message is cut off here,
// every step checked, so that the packet never goes on with part of a
// message whose reply stays in VXPOST.
void PutPacketBack(PacketState& packet) {
  try {
    if (packet.Bytes == 0) {
      if (Exists(packet.Path)) CutPacketBack(packet.Path, 0);
      packet.NameFlushed = false;
      return;
    }
    RecordFile f;
    AssignFile(f, packet.Path);
    OpenToRead(f);
    const std::uint64_t bytes = FileSizeInBytes(f);
    CloseFile(f);
    if (bytes > packet.Bytes) CutPacketBack(packet.Path, packet.Bytes);
  } catch (RunTimeError& e) {
    if (!SaysWhatFailed(e)) e.File = packet.Path;
    throw;
  }
}

// Converts the reply of this VXPOST entry into the packet, in the batch;
// a FROM line is put on the disk before the batch's first message.  A
// reply that cannot be converted for a reason of its own is left in
// VXPOST with a warning, and so is one whose name no DOS path can carry;
// one that was gone when it was to be read was not this run's to take.
// Any other failure ends the run.
void TakeReply(Taking& taking, const SearchRec& entry) {
  PacketState& packet = taking.Run.Packet;
  RunTally& tally = taking.Run.Tally;
  Batch& batch = taking.Open;
  const ShortString<255>& name = entry.Name;
  // The name as a warning shows it, made only for a warning.
  const auto shown = [&name] { return ShownSource(name.View()); };
  switch (SkipOf(entry)) {
    case EntrySkip::Unaddressable:
      Complain("warning: " + shown() + " is skipped and left where it is: " + UnaddressableBecause(name) +
               ", which a DOS path cannot carry; rename it to export it.");
      ++tally.Left;
      return;
    case EntrySkip::Link:
      Complain("warning: " + shown() + " is a symbolic link; vxpack does not follow it, so it is left where it is.");
      ++tally.Left;
      return;
    case EntrySkip::None:
      break;
  }
  ShortString<79> source = SourceDirectory;
  source += name.View();
  if (!batch.Begun()) batch.Begin(taking.Ledger, packet);
  std::uint64_t bytes = 0;
  TakenReply taken;
  taken.PacketBytes = packet.Bytes;
  taken.Identified = true;
  taken.Name = name.Str();
  std::vector<std::string> notes;
  try {
    bytes = ConvertMessage(source, 0, ShortString<25>(), ShortString<25>(), ShortString<25>(),
                           taking.Run.BbsId,
                           {PacketFlush::ByCaller, taking.Run.Marking, &taken.Source, &notes, &batch.Packet()});
  } catch (const RunTimeError& e) {
    if (e.Code == DosFileNotFound && !Exists(source.Str())) {
      Complain("warning: " + shown() + " was gone before it could be read; it is skipped.");
      return;
    }
    if (!IsReplysOwnFailure(e, source.Str())) throw;
    // Nothing of it was taken: the ledger names it nowhere, and once the
    // packet is put back, no byte of it is there either.
    PutPacketBack(packet);
    Complain("warning: " + shown() + " cannot be converted (" + WhyReplyFails(e, entry) +
             "), so it is left in VXPOST.");
    ++tally.Left;
    return;
  }
  batch.Add(std::move(taken), entry, std::move(notes), bytes);
  packet.Bytes = bytes;
}

// The run ends before its packing: the mark its last batch's lines made,
// if any, is taken back.  Answers 0, or the code of the failed write: the
// mark may stand, and the next run may ask what became of the packing.
int TakeMarkBack(Taking& taking) {
  try {
    taking.Ledger.DropMark();
    return 0;
  } catch (const RunTimeError& e) {
    return e.Code;
  }
}

// Closes the batch in hand; the replies it hands back are taken again
// first, in their order, before `next` when given (a reply they came
// before).  The run's `last` batch marks the packing to come with its
// lines.
void CloseBatch(Taking& taking, const SearchRec* next = nullptr, bool last = false) {
  const std::vector<SearchRec> again = taking.Open.Close(taking.Run, taking.Ledger, last);
  if (next != nullptr && !again.empty()) taking.Again.push_front(*next);
  taking.Again.insert(taking.Again.begin(), again.begin(), again.end());
}

// Takes a reply into the batch.  A disk that fills up while the batch's
// sources are still there gets the room they hold: the batch is closed,
// which deletes them, and the reply is tried once more.  Should the close
// hand replies back to be taken again, they came before this one, which
// then waits behind them.
void TakeIntoBatch(Taking& taking, const SearchRec& entry) {
  try {
    TakeReply(taking, entry);
  } catch (const RunTimeError& e) {
    if (e.Code != RtDiskWriteError || e.File != taking.Run.Packet.Path || taking.Open.Empty()) throw;
    const std::size_t waiting = taking.Again.size();
    CloseBatch(taking, &entry);
    if (taking.Again.size() == waiting) TakeReply(taking, entry);
  }
}

// Settles the ledger after a failure that ends the run; whatever it cannot
// settle now, the next run does.
void SettleAfterFailure(Taking& taking) {
  taking.Ledger.Abandon();
  try {
    (void)SettleDoor(taking.Run.BbsId);
  } catch (const RunTimeError&) {
  } catch (const SettleRefused&) {
  }
}

// Ends the run at a break, between two replies: the batch in hand is taken
// and the ledger finished first; what fails there is settled as far as it
// can be, and what cannot be settled now the next run does.
void StopAtBreak(Taking& taking) {
  if (!BreakCameIn()) return;
  try {
    (void)taking.Open.Close(taking.Run, taking.Ledger);
    taking.Ledger.Finish();
  } catch (const RunTimeError&) {
    SettleAfterFailure(taking);
  }
  EndOnBreak();
}

}  // namespace

namespace run {

void Take(ExportRun& run) {
  Taking taking(run);
  SearchRec entry;
  bool found = SearchFound(FindFirst(SourcePattern, AttrAnyFile, entry), SourceDirectoryName);
  try {
    while (found || !taking.Again.empty()) {
      StopAtBreak(taking);
      if (!taking.Again.empty()) {
        const SearchRec next = taking.Again.front();
        taking.Again.pop_front();
        TakeIntoBatch(taking, next);
      } else {
        TakeIntoBatch(taking, entry);
        found = SearchFound(FindNext(entry), SourceDirectoryName);
      }
      const bool last = !found && taking.Again.empty();
      if (taking.Open.Full() || last) CloseBatch(taking, nullptr, last);
    }
    // The deletions go on the disk before the packet can leave in an
    // archive: were they lost to a power cut after that, the replies
    // would come back to VXPOST and be posted again.  The ledger stays,
    // to be the mark of the packing.
    taking.Ledger.Finish(true);
  } catch (const ProgramHalt&) {
    // A break that ends the run at a warning of the last batch's.
    if (const int rc = TakeMarkBack(taking); rc != 0)
      Complain(MarkLeft(run.Files, rc, false) + ArchiverNeverRan(run.Files) + ".");
    throw;
  } catch (RunTimeError& e) {
    // The replies converted before the failure are taken, as far as that
    // can be done; the others stay in VXPOST.  No packing follows: the
    // record says so first, should it outlive the settle.
    if (const int rc = TakeMarkBack(taking); rc != 0)
      e.Reason = (e.Reason.empty() ? CodeInWords(e.Code) : e.Reason) + "; " + MarkLeft(run.Files, rc, false) +
                 ArchiverNeverRan(run.Files);
    try {
      (void)taking.Open.Close(taking.Run, taking.Ledger);
    } catch (const RunTimeError&) {
    }
    SettleAfterFailure(taking);
    throw;
  }
}

}  // namespace run
