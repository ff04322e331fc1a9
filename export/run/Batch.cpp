#include "export/run/Batch.h"

#include <algorithm>
#include <string>
#include <utility>

#include "export/Complain.h"
#include "export/packet/ConvertMessage.h"
#include "export/packet/PacketRecovery.h"
#include "export/door/ReplySources.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"

void Batch::Breached(const char* what, std::source_location where) {
  throw RunTimeError{RtInternalError, CodeLocation::From(where), {}, std::string("internal error: ") + what};
}

void Batch::Restart(std::uint64_t packetBytes, bool begun, std::size_t room) {
  Replies.clear();
  Entries.clear();
  Notes.clear();
  Held = HeldPacket{};
  IsBegun = begun;
  From = End = packetBytes;
  Room = room;
}

void Batch::Begin(TakenReplies& ledger, PacketState& packet) {
  Require(!IsBegun && Replies.empty(), "a batch begun twice");
  const std::uint64_t packetBytes = packet.Bytes;
  if (ledger.Begin(packetBytes, packet.Path)) packet.NameFlushed = true;
  IsBegun = true;
  From = End = packetBytes;
}

void Batch::Add(TakenReply reply, const SearchRec& entry, std::vector<std::string> notes, std::uint64_t packetBytes) {
  Require(IsBegun, "a reply taken into a batch the ledger does not know");
  Require(reply.PacketBytes == End && packetBytes > End, "a message that does not follow the batch's last");
  Require(Replies.size() < Room, "a batch past its room");
  Replies.push_back(std::move(reply));
  Entries.push_back(entry);
  Notes.push_back(std::move(notes));
  End = packetBytes;
}

namespace {

// What became of a reply's source at the close: where it stands, and the
// code of its deletion when it was there as read.
struct SourceFate {
  SourceNow Now = SourceNow::AsTaken;
  int Deletion = 0;
  // Taken: deleted, or deleted by someone else, its message then the
  // reply's only copy.
  bool Taken() const { return Now == SourceNow::Gone || (Now == SourceNow::AsTaken && Deletion == 0); }
};

// The source is deleted only as it was read; one that changed since is
// still the door's.  One that was gone is warned of with the batch's
// warnings.
// `path` is room for the source's path, kept for the batch's next.
SourceFate DeleteSource(const TakenReply& t, HeldComplaints& warnings, std::string& path) {
  MakeSourcePath(&path, t.Name);
  SourceFate fate{SourceNowOf(t, path), 0};
  if (fate.Now == SourceNow::AsTaken) {
    // The name fits a DOS path: the run takes no other.
    fate.Deletion = Machine().Delete(path);
    if (fate.Deletion == DosFileNotFound) fate.Now = SourceNow::Gone;
  }
  if (fate.Now == SourceNow::Gone)
    warnings.Add({"warning: ", ShownSource(t.Name),
                  " was deleted by someone else after it was read; its message as read is packed."});
  return fate;
}

}  // namespace

std::vector<SearchRec> Batch::Close(ExportRun& run, TakenReplies& ledger, bool last) {
  if (Replies.empty()) return {};
  Require(Replies.size() == Entries.size() && Replies.size() == Notes.size() && Room >= 1 && Room <= BatchReplies,
          "a batch out of step with itself");
  Require(run.Packet.Bytes == End, "a batch that does not end where the packet does");
  const std::vector<SearchRec> later = FlushMessages(run);
  ledger.Confirm(Replies, End, last);
  // The warnings about the replies taken, a write for many of them.
  HeldComplaints warnings;
  std::string path;
  for (std::size_t i = 0; i < Replies.size(); ++i) {
    const SourceFate fate = DeleteSource(Replies[i], warnings, path);
    if (!fate.Taken()) {
      warnings.Give();
      std::vector<SearchRec> again = SendBackOut(run, ledger, i, fate.Now, fate.Deletion);
      again.insert(again.end(), later.begin(), later.end());
      return again;
    }
    ++run.Tally.Taken;
    for (const std::string& note : Notes[i]) warnings.Add({"warning: ", ShownSource(Replies[i].Name), ": ", note});
  }
  warnings.Give();
  Restart(End, true, std::min(BatchReplies, Room * 2));
  return later;
}

std::vector<SearchRec> Batch::FlushMessages(ExportRun& run) {
  const std::uint64_t unwrittenFrom = End - Held.Unwritten.size();
  std::size_t first = 0;
  try {
    FlushPacket(run.BbsId, From == 0 && !run.Packet.NameFlushed, &Held);
    return {};
  } catch (const RunTimeError& e) {
    if (e.Code != RtDiskWriteError || Held.Unwritten.empty() || unwrittenFrom <= From) throw;
    while (first < Replies.size() && Replies[first].PacketBytes < unwrittenFrom) ++first;
    Require(first < Replies.size() && Replies[first].PacketBytes == unwrittenFrom,
            "messages not yet written that do not begin with a reply's");
    // A message goes back out only while its source is there to be taken
    // again; else the failure stands, and the packet keeps what it has.
    for (std::size_t j = first; j < Replies.size(); ++j)
      if (SourceNowOf(Replies[j]) == SourceNow::Gone) throw;
  }
  Held = HeldPacket{};
  try {
    CutPacketBack(run.Packet.Path, unwrittenFrom);
  } catch (RunTimeError& e) {
    if (!SaysWhatFailed(e)) e.File = run.Packet.Path;
    throw;
  }
  std::vector<SearchRec> later(Entries.begin() + static_cast<std::ptrdiff_t>(first), Entries.end());
  Replies.resize(first);
  Entries.resize(first);
  Notes.resize(first);
  End = run.Packet.Bytes = unwrittenFrom;
  FlushPacket(run.BbsId, From == 0 && !run.Packet.NameFlushed, &Held);
  return later;
}

std::vector<SearchRec> Batch::SendBackOut(ExportRun& run, TakenReplies& ledger, std::size_t i, SourceNow now,
                                          int deletion) {
  PacketState& packet = run.Packet;
  const TakenReply& t = Replies[i];
  const std::string shown = ShownSource(t.Name);
  // The message goes back out with the batch's later ones: only right
  // when each of their sources is still there to be taken again.
  for (std::size_t j = i + 1; j < Replies.size(); ++j)
    if (SourceNowOf(Replies[j]) == SourceNow::Gone)
      CheckIo(deletion != 0 ? deletion : DosFileNotFound, ShownSource(Replies[j].Name),
              "it was deleted by someone else after it was read, and its message cannot be taken back out "
              "with " + shown + "'s");
  try {
    CutPacketBack(packet.Path, t.PacketBytes);
  } catch (RunTimeError& e) {
    if (!SaysWhatFailed(e)) e.File = packet.Path;
    throw;
  }
  // Cut back to nothing, the packet is gone, name and all.
  if (t.PacketBytes == 0) packet.NameFlushed = false;
  // A PACKING line written with the batch's lines names the packet's
  // length before the cut, which is on the disk now: beside the shorter
  // packet it is no mark.  The next batch's FROM line follows it, or the
  // mark is made again before the archiver starts.
  ledger.Unmark();
  if (now == SourceNow::Changed)
    Complain("warning: " + shown + " changed while it was being taken; it stays for the next run.");
  else
    Complain("warning: " + shown + " could not be deleted (" + DosErrorInWords(deletion) +
             "), so its message was taken back out of " + packet.Path + "; it stays in VXPOST for the next run.");
  ++run.Tally.Left;
  packet.Bytes = t.PacketBytes;
  std::vector<SearchRec> again(Entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, Entries.end());
  // The ledger's FROM line says the packet ends where it no longer does:
  // the next batch begins anew, with room for one.
  Restart(packet.Bytes, false, 1);
  return again;
}
