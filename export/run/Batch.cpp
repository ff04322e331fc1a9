#include "export/run/Batch.h"

#include <algorithm>
#include <string>

#include "export/Complain.h"
#include "export/ConvertMessage.h"
#include "export/PacketRecovery.h"
#include "export/ReplySources.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "util/Files.h"

bool BatchIsFull(const Batch& batch, const PacketState& packet) {
  return batch.Replies.size() >= batch.Room || packet.Bytes - batch.From >= BatchBytes;
}

void CloseBatch(Taking& taking, std::deque<SearchRec>& again) {
  PacketState& packet = taking.Run.Packet;
  RunTally& tally = taking.Run.Tally;
  Batch& batch = taking.Open;
  if (batch.Replies.empty()) return;
  Batch closing = std::move(batch);
  batch = Batch{};
  batch.Room = std::min(BatchReplies, closing.Room * 2);
  FlushPacket(taking.Run.BbsId, closing.From == 0, &closing.Packet);
  taking.Ledger.Confirm(closing.Replies, packet.Bytes);
  batch.Begun = true;
  batch.From = packet.Bytes;
  for (std::size_t i = 0; i < closing.Replies.size(); ++i) {
    const TakenReply& t = closing.Replies[i];
    const std::string shown = ShownSource(t.Name);
    const std::string source = std::string(SourceDirectory) + t.Name;
    // The source is deleted only as it was read; one that changed since is
    // still the door's, and the message of what was read goes back out.
    SourceNow now = SourceNowOf(t);
    int rc = 0;
    if (now == SourceNow::AsTaken) {
      rc = EraseFile(source);
      if (rc == DosFileNotFound) now = SourceNow::Gone;
    }
    // Its message is now the reply's only copy: it stays in the packet.
    if (now == SourceNow::Gone)
      Complain("warning: " + shown + " was deleted by someone else after it was read; its message as read is "
               "packed.");
    if (now == SourceNow::Gone || (now == SourceNow::AsTaken && rc == 0)) {
      ++tally.Taken;
      for (const std::string& note : closing.Notes[i]) Complain("warning: " + shown + ": " + note);
      continue;
    }
    // The message goes back out with the batch's later ones: only right
    // when each of their sources is still there to be taken again.
    for (std::size_t j = i + 1; j < closing.Replies.size(); ++j)
      if (SourceNowOf(closing.Replies[j]) == SourceNow::Gone)
        CheckIo(rc != 0 ? rc : DosFileNotFound, ShownSource(closing.Replies[j].Name),
              "it was deleted by someone else after it was read, and its message cannot be taken back out "
              "with " + shown + "'s");
    batch.Begun = false;
    batch.Room = 1;
    try {
      CutPacketBack(packet.Path, t.PacketBytes);
    } catch (RunTimeError& e) {
      if (!SaysWhatFailed(e)) e.File = packet.Path;
      throw;
    }
    if (now == SourceNow::Changed)
      Complain("warning: " + shown + " changed while it was being taken; it stays for the next run.");
    else
      Complain("warning: " + shown + " could not be deleted (" + DosErrorInWords(rc) +
               "), so its message was taken back out of " + packet.Path + "; it stays in VXPOST for the next run.");
    ++tally.Left;
    packet.Bytes = t.PacketBytes;
    for (std::size_t j = closing.Entries.size(); j-- > i + 1;) again.push_front(closing.Entries[j]);
    return;
  }
}
