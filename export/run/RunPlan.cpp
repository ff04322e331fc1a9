#include "export/run/RunPlan.h"

#include <algorithm>
#include <utility>

#include "export/packet/Conversion.h"
#include "export/packet/HeaderSections.h"
#include "export/ExitCodes.h"
#include "export/packet/ReplyPacketFormat.h"
#include "export/door/ReplySources.h"
#include "export/packet/SourceMessage.h"
#include "export/door/TakenReplies.h"
#include "export/packet/TextRecords.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/ShownText.h"
#include "util/TextHelpers.h"

namespace {

// Why a run skips the entry, in the listing's words; empty when it
// converts it.
std::string SkippedBecause(const SearchRec& entry) {
  switch (SkipOf(entry)) {
    case EntrySkip::Unaddressable: return UnaddressableBecause(entry.Name) + ", which a DOS path cannot carry";
    case EntrySkip::Link: return "it is a symbolic link, which vxpack does not follow";
    case EntrySkip::None: break;
  }
  return {};
}

// Reads one reply the way its conversion reads it.  Answers empty, or the
// error a run would meet converting it.
std::optional<RunTimeError> ReadReply(const ShortString<79>& source, ListedReply& reply) {
  Conversion m;
  m.SourcePath = source;
  TakeRunStamps(m);
  std::uint64_t streamBytes = 0;
  LineEndChoice lineEnds;
  try {
    ReadSourceLines(m, [&](const ShortString<255>& line) {
      ++reply.Lines;
      streamBytes += StreamBytesOfLine(line.Length());
      lineEnds.See(line.View());
    });
  } catch (const RunTimeError& e) {
    return e;
  }
  // The header record and the text records: the block count a run would
  // refuse when it no longer fits its field.
  if (MessageRecordsFor(streamBytes) > MaxBlockCount)
    return RunTimeError{RtArithmeticOverflow, {}, source.Str(), std::string(TooLongForOneMessage)};
  // Whole, as the headers file carries them past the header's 25 bytes.
  reply.To = ShownText(UpperCase(ShortString<255>(m.WholeTo)).View());
  reply.Subject = ShownText(m.WholeSubject);
  reply.Conference = m.ConferenceNumber;
  reply.Notes = std::move(m.Notes);
  HeaderSection section;
  section.To = UpperCase(ShortString<255>(m.WholeTo)).Str();
  section.Subject = m.WholeSubject;
  section.LineFeeds = lineEnds.LineFeeds();
  reply.NeedsSection = NeedsSection(section);
  return std::nullopt;
}

// The entries of VXPOST in the order a run takes them, each read as its
// conversion reads it unless a run skips it.  A search that fails is kept
// for the run, which meets it when it searches.
void PlanEntries(RunPlan& plan) {
  SearchRec entry;
  try {
    plan.AnySource = SearchFound(FindFirst(SourcePattern, AttrAnyFile, entry), SourceDirectoryName);
    for (bool more = plan.AnySource; more; more = SearchFound(FindNext(entry), SourceDirectoryName)) {
      PlannedEntry planned{entry, SkippedBecause(entry), std::nullopt, std::nullopt, false};
      if (planned.Skipped.empty()) {
        ShortString<79> source = SourceDirectory;
        source += entry.Name.View();
        ListedReply reply;
        reply.Name = ShownText(entry.Name.View());
        reply.Bytes = entry.Size;
        planned.Fails = ReadReply(source, reply);
        if (!planned.Fails) planned.Reply = std::move(reply);
        else planned.Gone = !Exists(source.Str());
      }
      plan.Entries.push_back(std::move(planned));
    }
  } catch (const RunTimeError& e) {
    plan.Entries.clear();
    plan.SearchFailure = e;
  }
}

// Ends the plan where a run ends before it takes a reply.
void Stop(RunPlan& plan, int code) {
  plan.StopsFirst = true;
  plan.Ends = code;
}

// The door's files, a packing cut off, the archiver's copies, a waiting
// archive and the settle, in the run's order; the plan stops where the run
// does.
void PlanDoor(RunPlan& plan, const ShortString<8>& bbsId, const RunOptions& options, PlanFor what) {
  const DoorFiles& files = plan.Files;
  plan.Unusable = UnusableDoorFiles(files.Id);
  if (!plan.Unusable.empty()) return Stop(plan, ExitDoorFileRefused);
  // A run told to pack again does not look.
  plan.CutOffPacking = (what == PlanFor::Listing || !options.PackAgain) && PackingWasCutOff(bbsId);
  if (plan.CutOffPacking && !options.PackAgain) return Stop(plan, ExitPackingCutOff);
  plan.PacksAgain = plan.CutOffPacking;
  plan.Temporaries = ArchiverTemporaries(files.Id);
  plan.Waiting = LookAtWaitingArchive(files.Packet, files.Archive);
  if (plan.Waiting.There) {
    // A run looks at VXPOST here, and at the message file only once one
    // the archive holds is gone (StopForWaitingArchive).
    if (what == PlanFor::Run) {
      SearchRec entry;
      try {
        plan.AnySource = SearchFound(FindFirst(SourcePattern, AttrAnyFile, entry), SourceDirectoryName);
      } catch (const RunTimeError& e) {
        plan.SearchFailure = e;
      }
    } else {
      plan.PacketThere = Exists(files.Packet);
    }
    if (plan.SearchFailure) return Stop(plan, plan.SearchFailure->Code);
    // A message file the archive holds goes first; one it does not hold
    // stays beside it.
    const bool packetStays = plan.PacketThere && !plan.Waiting.HoldsPacket;
    return Stop(plan, plan.Waiting.Blocks(plan.AnySource, packetStays) ? ExitReplyPacketWaiting : ExitOk);
  }
  try {
    plan.Facts = GatherSettleFacts(bbsId);
    plan.Settle = PlanSettle(*plan.Facts);
  } catch (const RunTimeError& e) {
    plan.Facts.reset();
    plan.SettleFailure = e;
    return Stop(plan, e.Code);
  }
  if (plan.Settle->Refused) return Stop(plan, ExitDoorFileRefused);
}

// What a run that takes replies ends with: the code of its first file
// when it cannot make it, else whether it leaves entries in VXPOST.
int EndOfTaking(RunPlan& plan) {
  if (plan.SearchFailure) return plan.SearchFailure->Code;
  for (const PlannedEntry& e : plan.Entries) {
    if (!e.Skipped.empty() || (e.Fails && !e.Gone)) ++plan.Leaves;
    if (e.Skipped.empty() && !e.Gone) ++plan.Takes;
  }
  const bool packetLeft = plan.PacketThere && !plan.Settle->DeletePacket;
  // The ledger is made before the first reply is converted, and the mark
  // of the packing before the archiver starts.
  if (plan.CannotCreate != 0 && (plan.Takes > 0 || packetLeft)) return plan.CannotCreate;
  return plan.Leaves > 0 ? ExitRepliesLeft : ExitOk;
}

}  // namespace

RunPlan PlanRun(const ShortString<8>& bbsId, const RunOptions& options, PlanFor what) {
  RunPlan plan(bbsId);
  // A listing reads VXPOST first, whatever the door holds: it shows every
  // reply even where a run refuses to start.  A run searches it only where
  // it decides on it before taking replies.
  if (what == PlanFor::Listing) PlanEntries(plan);
  PlanDoor(plan, bbsId, options, what);
  if (plan.StopsFirst || what == PlanFor::Run) return plan;

  // The replies the settle deletes are no longer among those a run takes.
  for (const SettlePlan::Deletion& d : plan.Settle->Deletions)
    std::erase_if(plan.Entries, [&](const PlannedEntry& e) { return e.Entry.Name == d.Source.Name; });
  plan.PacketThere = plan.Facts->HavePacket;
  plan.CannotCreate = Machine().CheckCanCreate(plan.Files.Ledger);
  plan.Ends = EndOfTaking(plan);
  return plan;
}
