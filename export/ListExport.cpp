#include "export/ListExport.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "export/DoorFiles.h"
#include "export/ExitCodes.h"
#include "export/door/ReplySources.h"
#include "export/list/ReplyTable.h"
#include "export/packet/HeaderSections.h"
#include "platform/Console.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/ShownText.h"

namespace {

std::string Failure(std::uint16_t code) { return "run-time error " + std::to_string(code) + ", " + CodeInWords(code); }

std::string Messages(std::uint32_t n) { return std::to_string(n) + (n == 1 ? " message" : " messages"); }

// Where a run stops before it takes a reply, as the plan says.
void NoteStop(const RunPlan& plan, DoorListing& listing) {
  const DoorFiles& files = plan.Files;
  for (const UnusableDoorFile& f : plan.Unusable)
    listing.Notes.push_back(f.Name + " " + f.What + ": a run does not " + (f.Link ? "follow" : "use") +
                            " it and touches nothing.");
  if (!plan.Unusable.empty()) return;
  if (plan.CutOffPacking && !plan.PacksAgain) {
    listing.Notes.push_back("A run was cut off while the archiver was packing " + files.Packet + ", and " +
                            files.Archive + " is not here: a run packs nothing until you delete " + files.Packet +
                            " (its archive was imported) or run vxpack --pack-again " + files.Id + " (it was not).");
    return;
  }
  if (plan.Waiting.There) {
    if (plan.Waiting.HoldsPacket)
      listing.Notes.push_back(files.Packet + " is already held by the waiting archive: a run deletes it.");
    else if (plan.PacketThere)
      listing.Notes.push_back(files.Packet + " is left over from an earlier run: a run packs it once " +
                              files.Archive + " is out of the way.");
    if (plan.Ends == ExitReplyPacketWaiting)
      listing.Notes.push_back(files.Archive + " is still waiting: a run stops and touches nothing until it is "
                              "imported into your BBS or moved.");
    else
      listing.Notes.push_back(files.Archive + " is still waiting to be imported into your BBS; there is nothing "
                              "new to export.");
    return;
  }
  if (plan.SettleFailure) {
    // A failure that says what failed without a file (the door directory
    // that cannot be read) is told in its own words.
    const RunTimeError& e = *plan.SettleFailure;
    if (e.File.empty() && !e.Reason.empty())
      listing.Notes.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(e.Reason[0]))) +
                              e.Reason.substr(1) + ": a run fails on it.");
    else
      listing.Notes.push_back("What is left in " + files.Packet + " or " + files.Ledger + " cannot be read (" +
                              Failure(e.Code) + "): a run fails on it.");
    return;
  }
  listing.Notes.push_back("A run refuses to start: " + plan.Settle->Refusal);
}

// What a run does first with what a run that was cut off left, and with
// the message file it goes on with.
void NoteSettle(const RunPlan& plan, DoorListing& listing) {
  const DoorFiles& files = plan.Files;
  const SettlePlan& settle = *plan.Settle;
  for (const SettlePlan::Deletion& d : settle.Deletions)
    listing.Notes.push_back(ShownSource(d.Source.Name) + " was taken by a run that was cut off: its message is whole in " +
                            files.Packet + ", so a run deletes it without converting it again.");
  if (settle.MessagesCut > 0)
    listing.Notes.push_back(Messages(settle.MessagesCut) + " at the end of " + files.Packet +
                            ", whose replies are still in VXPOST, " + (settle.MessagesCut == 1 ? "is" : "are") +
                            " cut off first, so that each is taken once.");
  else if (settle.CutAt)
    listing.Notes.push_back("What a crash cut short at the end of " + files.Packet + " is cut off first.");
  if (settle.RemoveRecord)
    listing.Notes.push_back(files.Ledger + ", the record of a run that was cut off, is then removed.");
  if (!plan.PacketThere) return;
  if (settle.DeletePacket) {
    listing.Notes.push_back(files.Packet + " holds no message: a run deletes it.");
    return;
  }
  listing.Notes.push_back(files.Packet + " is left over from an earlier run with " + Messages(settle.MessagesKept) +
                          ": " + (listing.Replies.empty() ? "a run packs it" : "a run packs it with the replies above") +
                          ".");
}

// Whether the archive gets the headers file, which the replies above or
// the message file left over need.
void NoteHeadersFile(const RunPlan& plan, const RunOptions& options, bool packetLeft, DoorListing& listing) {
  const DoorFiles& files = plan.Files;
  std::uint32_t needing = 0;
  for (const ListedReply& r : listing.Replies) needing += r.NeedsSection ? 1 : 0;
  if (needing == 0 && !(packetLeft && SectionsThere(files.Headers))) return;
  const std::string who = needing == 0 ? std::string("the messages left over need it")
                                       : std::to_string(needing) + (needing == 1 ? " reply above needs it"
                                                                                 : " replies above need it");
  if (options.NoHeadersFile)
    listing.Notes.push_back("With --no-headers-file, a run packs " + files.Packet + " alone, and the BBS gets only "
                            "what the headers hold: addressees and subjects cut to 25 bytes (" + who + ").");
  else
    listing.Notes.push_back("A run packs " + files.Headers + " with " + files.Packet + ", as " +
                            std::string(HeadersEntryName) + ", for what the headers cannot hold: the whole addressee "
                            "and subject, and lines that end with LF (" + who + ").");
}

}  // namespace

DoorListing ListDoor(const ShortString<8>& bbsId, const RunOptions& options) {
  const RunPlan plan = PlanRun(bbsId, options, PlanFor::Listing);
  // A VXPOST that cannot be read fails the listing as it fails the run.
  if (plan.SearchFailure && plan.Ends == plan.SearchFailure->Code) throw *plan.SearchFailure;
  const DoorFiles& files = plan.Files;
  DoorListing listing;
  listing.Ends = plan.Ends;
  // The entries a run leaves in VXPOST, and why; what a run warns of about
  // the replies it takes.
  std::vector<std::string> entryNotes, replyNotes;
  for (const PlannedEntry& e : plan.Entries) {
    const std::string shown = ShownSource(e.Entry.Name.View());
    if (!e.Skipped.empty()) entryNotes.push_back(shown + " is skipped: " + e.Skipped + ".");
    else if (e.Reply) {
      for (const std::string& note : e.Reply->Notes) replyNotes.push_back(shown + ": " + note);
      listing.Replies.push_back(*e.Reply);
    } else if (e.Gone) {
      entryNotes.push_back(shown + " is skipped: it was gone before it could be read.");
    } else {
      entryNotes.push_back(shown + " cannot be converted (" + WhyReplyFails(*e.Fails, e.Entry) +
                           "): a run leaves it in VXPOST.");
    }
  }
  if (plan.StopsFirst) {
    NoteStop(plan, listing);
    return listing;
  }
  if (plan.PacksAgain)
    listing.Notes.push_back("A run was cut off while the archiver was packing " + files.Packet +
                            "; with --pack-again, a run packs it again.");
  for (const std::string& name : plan.Temporaries)
    listing.Notes.push_back(name + " is a copy of " + files.Archive + " that the archiver left when it was cut off: a "
                            "run deletes it.");
  NoteSettle(plan, listing);
  const bool packetLeft = plan.PacketThere && !plan.Settle->DeletePacket;
  // What a run makes in the door directory, and fails on when it cannot.
  if (plan.Ends == plan.CannotCreate && plan.CannotCreate != 0) {
    const std::string cannot = "This directory cannot be written (" + CodeInWords(plan.CannotCreate) + "): ";
    listing.Notes.push_back(cannot + "a run fails when it makes " + files.Ledger + ", before it " +
                            (plan.Takes > 0 ? std::string("takes a reply") : "packs " + files.Packet) + ".");
  } else if (listing.Replies.empty() && !packetLeft) {
    listing.Notes.push_back(entryNotes.empty() ? "Nothing to export: a run says so and makes no packet."
                                               : "Nothing to export: a run makes no packet, the entries below left in "
                                                 "VXPOST.");
  } else {
    NoteHeadersFile(plan, options, packetLeft, listing);
    if (!entryNotes.empty()) listing.Notes.push_back("A run packs the rest, the entries below left in VXPOST.");
  }
  listing.Notes.insert(listing.Notes.end(), entryNotes.begin(), entryNotes.end());
  listing.Notes.insert(listing.Notes.end(), replyNotes.begin(), replyNotes.end());
  return listing;
}

int ListExport(const ShortString<8>& bbsId, const RunOptions& options) {
  if (!Exists(std::string(SourceDirectoryName))) {
    ConsoleWriteLine("There is no VXPOST here: this is not the door's home directory, and a run only says so; it "
                     "ends with exit code 0.");
    return 0;
  }
  const DoorListing listing = ListDoor(bbsId, options);
  if (listing.Replies.empty()) ConsoleWriteLine("No reply in VXPOST to take.");
  else ShowTable(listing.Replies);
  for (const std::string& note : listing.Notes) ConsoleWriteLine(note);
  ConsoleWriteLine("A run ends with exit code " + std::to_string(listing.Ends) + ".");
  return 0;
}
