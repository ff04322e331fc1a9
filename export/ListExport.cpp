#include "export/ListExport.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/BbsId.h"
#include "export/Complain.h"
#include "export/Conversion.h"
#include "export/DoorFiles.h"
#include "export/ExitCodes.h"
#include "export/PacketRecovery.h"
#include "export/PacketRetirement.h"
#include "export/ReplyPacketFormat.h"
#include "export/ReplySources.h"
#include "export/SettlePlan.h"
#include "export/SourceMessage.h"
#include "export/TextRecords.h"
#include "export/list/ReplyTable.h"
#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"
#include "platform/ShownText.h"
#include "util/Files.h"
#include "util/TextHelpers.h"

namespace {

std::string Failure(std::uint16_t code) { return "run-time error " + std::to_string(code) + ", " + CodeInWords(code); }

// Reads one reply the way its conversion reads it.  Answers empty, or the
// error a run would meet converting it.
std::optional<RunTimeError> ReadReply(const ShortString<79>& source, ListedReply& reply) {
  Conversion m;
  m.SourcePath = source;
  TakeRunStamps(m);
  std::uint64_t streamBytes = 0;
  try {
    ReadSourceLines(m, [&](const ShortString<255>& line) {
      ++reply.Lines;
      streamBytes += StreamBytesOfLine(line.Length());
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
  return std::nullopt;
}

// The message file a run appends to or packs alone, read only, as the
// settle leaves it.  `packs` says what a run does with it.
std::string LeftOverPacket(const std::string& packet, bool packedByArchive, std::uint32_t kept,
                           const std::string& packs) {
  if (packedByArchive) return packet + " is already held by the waiting archive: a run deletes it.";
  return packet + " is left over from an earlier run with " + std::to_string(kept) +
         (kept == 1 ? " message" : " messages") + ": " + packs + ".";
}

// What a run does first with what a run that was cut off left.
// A reply it deletes is no longer among those a run converts, nor are its
// notes.
void NoteSettle(const SettlePlan& plan, const DoorFiles& files, DoorListing& listing,
                std::vector<std::string>& replyNotes) {
  const std::string& packet = files.Packet;
  for (const SettlePlan::Deletion& d : plan.Deletions) {
    const std::string name = ShownText(d.Source.Name), shown = ShownSource(d.Source.Name);
    std::erase_if(listing.Replies, [&](const ListedReply& r) { return r.Name == name; });
    std::erase_if(replyNotes, [&](const std::string& n) { return n.rfind(shown + ": ", 0) == 0; });
    listing.Notes.push_back(shown + " was taken by a run that was cut off: its message is whole in " +
                            packet + ", so a run deletes it without converting it again.");
  }
  if (plan.MessagesCut > 0)
    listing.Notes.push_back(std::to_string(plan.MessagesCut) +
                            (plan.MessagesCut == 1 ? " message" : " messages") + " at the end of " + packet +
                            ", whose replies are still in VXPOST, " + (plan.MessagesCut == 1 ? "is" : "are") +
                            " cut off first, so that each is taken once.");
  else if (plan.CutAt != UINT64_MAX)
    listing.Notes.push_back("What a crash cut short at the end of " + packet + " is cut off first.");
  if (plan.RemoveRecord)
    listing.Notes.push_back(files.Ledger + ", the record of a run that was cut off, is then removed.");
}

}  // namespace

DoorListing ListDoor(const ShortString<8>& bbsId) {
  const DoorFiles files(bbsId.View());
  const std::string& packet = files.Packet;
  const std::string& archive = files.Archive;
  DoorListing listing;
  // The entries a run leaves in VXPOST, and why; what a run warns of about
  // the replies it takes.
  std::vector<std::string> entryNotes, replyNotes;
  SearchRec entry;
  FindFirst(SourcePattern, AttrAnyFile, entry);
  const bool anySource = SearchFound(SourceDirectoryName);
  for (bool more = anySource; more; FindNext(entry), more = SearchFound(SourceDirectoryName)) {
    const std::string shown = ShownSource(entry.Name.View());
    if (std::string why = UnaddressableBecause(entry.Name); !why.empty()) {
      entryNotes.push_back(shown + " is skipped: " + why + ", which a DOS path cannot carry.");
      continue;
    }
    ShortString<79> source = SourceDirectory;
    source += entry.Name.View();
    if (entry.Link) {
      entryNotes.push_back(shown + " is skipped: it is a symbolic link, which vxpack does not follow.");
      continue;
    }
    ListedReply reply;
    reply.Name = ShownText(entry.Name.View());
    reply.Bytes = entry.Size;
    const std::optional<RunTimeError> failure = ReadReply(source, reply);
    if (!failure) {
      for (const std::string& note : reply.Notes) replyNotes.push_back(shown + ": " + note);
      listing.Replies.push_back(std::move(reply));
    } else if (!Exists(source.Str())) {
      entryNotes.push_back(shown + " is skipped: it was gone before it could be read.");
    } else {
      entryNotes.push_back(shown + " cannot be converted (" + WhyReplyFails(*failure, entry) +
                           "): a run leaves it in VXPOST.");
    }
  }

  // A run refuses a link or what is no regular file among its own files
  // before it looks at anything else, and neither does the listing read
  // through one.
  if (const std::vector<UnusableDoorFile> unusable = UnusableDoorFiles(files.Id); !unusable.empty()) {
    for (const UnusableDoorFile& f : unusable)
      listing.Notes.push_back(f.Name + " " + f.What + ": a run does not " + (f.Link ? "follow" : "use") +
                              " it, ends with exit code " + std::to_string(ExitDoorFileRefused) + " and touches nothing.");
    return listing;
  }
  for (const std::string& name : ArchiverTemporaries(files.Id))
    listing.Notes.push_back(name + " is a copy of " + archive + " that the archiver left when it was cut off: a run "
                            "deletes it.");

  const WaitingArchive waiting = LookAtWaitingArchive(packet, archive);
  const bool archiveWaits = waiting.There;
  const bool packetThere = Exists(packet);
  const bool packedByArchive = waiting.HoldsPacket;
  bool packetLeft = packetThere && !packedByArchive;
  const bool blocked = waiting.Blocks(anySource, packetLeft);
  if (PackingWasCutOff(bbsId)) {
    listing.Notes.push_back("A run was cut off while the archiver was packing " + packet + ", and " + archive +
                            " is not here: a run ends with exit code " + std::to_string(ExitPackingCutOff) +
                            " until you delete " + packet + " (its archive was imported) or run vxpack "
                            "--pack-again " + files.Id + " (it was not).");
    return listing;
  }
  // What a run settles first, as it will settle it.
  std::optional<SettlePlan> plan;
  if (!packedByArchive) {
    try {
      plan = PlanSettle(GatherSettleFacts(bbsId));
    } catch (const RunTimeError& e) {
      listing.Notes.push_back("What is left in " + packet + " or " + files.Ledger + " cannot be read (" + Failure(e.Code) +
                              "): a run fails on it.");
    }
  }
  if (plan && plan->Refused) {
    listing.Notes.push_back("A run refuses to start: " + plan->Refusal + "  It ends with exit code " +
                            std::to_string(ExitDoorFileRefused) + ".");
    return listing;
  }
  if (plan && !blocked) NoteSettle(*plan, files, listing, replyNotes);
  if (plan && plan->DeletePacket) {
    packetLeft = false;
    if (packetThere) listing.Notes.push_back(packet + " holds no message: a run deletes it.");
  } else if (packetThere && (plan || packedByArchive)) {
    const std::string packs = blocked                   ? "a run packs it once " + archive + " is out of the way"
                              : listing.Replies.empty() ? std::string("a run packs it")
                                                        : std::string("a run packs it with the replies above");
    listing.Notes.push_back(LeftOverPacket(packet, packedByArchive, plan ? plan->MessagesKept : 0, packs));
  }
  // What a run makes in the door directory, and fails on when it cannot.
  if (!blocked && (!listing.Replies.empty() || packetLeft)) {
    if (const int rc = Machine().CheckCanCreate(files.Ledger); rc != 0) {
      const std::string cannot = "This directory cannot be written (" + CodeInWords(rc) + "): ";
      listing.Notes.push_back(!listing.Replies.empty()
                                  ? cannot + "a run fails when it makes " + files.Ledger + ", before it takes a reply."
                                  : cannot + "the archiver cannot make " + archive + ", and packing fails.");
    }
  }
  if (blocked)
    listing.Notes.push_back(archive + " is still waiting: a run stops with exit code " + std::to_string(ExitReplyPacketWaiting) + " and touches nothing "
                            "until it is imported into your BBS or moved.");
  else if (archiveWaits)
    listing.Notes.push_back(archive + " is still waiting to be imported into your BBS; there is nothing new to "
                            "export.");
  else if (listing.Replies.empty() && !packetLeft)
    listing.Notes.push_back(entryNotes.empty()
                                ? "Nothing to export: a run says so and makes no packet."
                                : "Nothing to export: a run makes no packet and ends with exit code " + std::to_string(ExitRepliesLeft) + ", the "
                                  "entries below left in VXPOST.");
  else if (!entryNotes.empty())
    listing.Notes.push_back("A run packs the rest and ends with exit code " + std::to_string(ExitRepliesLeft) + ", the entries below left in VXPOST.");
  listing.Notes.insert(listing.Notes.end(), entryNotes.begin(), entryNotes.end());
  listing.Notes.insert(listing.Notes.end(), replyNotes.begin(), replyNotes.end());
  return listing;
}

int ListExport(const ShortString<8>& bbsId, const RunOptions& options) {
  (void)options;
  if (!Exists(std::string(SourceDirectoryName))) {
    ConsoleWriteLine("There is no VXPOST here: this is not the door's home directory, and a run only says so.");
    return 0;
  }
  const DoorListing listing = ListDoor(bbsId);
  if (listing.Replies.empty()) ConsoleWriteLine("No reply in VXPOST to take.");
  else ShowTable(listing.Replies);
  for (const std::string& note : listing.Notes) ConsoleWriteLine(note);
  return 0;
}
