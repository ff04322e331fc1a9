#include "export/ExportMessages.h"

#include <algorithm>
#include <deque>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "export/ArchiveCheck.h"
#include "export/BbsId.h"
#include "export/Complain.h"
#include "export/ConvertMessage.h"
#include "export/DoorFiles.h"
#include "export/PacketRecovery.h"
#include "export/PacketRetirement.h"
#include "export/ReplySources.h"
#include "export/SettlePlan.h"
#include "export/TakenReplies.h"
#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"
#include "platform/ShownText.h"
#include "screen/Alert.h"
#include "util/Files.h"
#include "util/Shell.h"

namespace {

constexpr std::string_view NothingToExport = "No messages to export.";

// How a quiet run shows an alert: as its line alone, with no box to wait for.
AlertForm FormFor(const RunOptions& options) {
  return options.Quiet ? AlertForm::LineOnly : AlertForm::BoxWhereSeen;
}

// Nothing to export is an orderly end.  A quiet run says nothing about it,
// so that a run from cron that found nothing mails nobody.
[[noreturn]] void EndWithNothingToExport(const RunOptions& options) {
  if (!options.Quiet) ShowAlert(ShortString<255>(NothingToExport), true);
  StopIfBreakPending();
  throw ProgramHalt{0};
}

int Erase(std::string_view path) { return EraseFile(ShortString<255>(path)); }

// Ends the run with a failed operation's code, naming the file and why.
void Check(int rc, const std::string& file, std::string reason = {},
           std::source_location where = std::source_location::current()) {
  if (rc != 0) throw RunTimeError{static_cast<std::uint16_t>(rc), CodeLocation::From(where), file, std::move(reason)};
}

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
  EndWithNothingToExport(options);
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

// What the command interpreter and the archiver answered, for the message
// when the archive does not hold the packet.
std::string ArchiverOutcome(std::uint16_t startError, int exitCode) {
  if (startError != 0) {
    std::string interpreter = Machine().Environment("COMSPEC").value_or("");
    if (interpreter.empty()) return "; no command interpreter is set (COMSPEC)";
    return "; the command interpreter " + interpreter + " could not be started (" +
           DosErrorInWords(startError) + ")";
  }
  if (exitCode != 0) return "; the archiver's command ended with exit code " + std::to_string(exitCode);
  return {};
}

void StopForFailedPacking(const ArchiveCheckResult& check, const std::string& archive, const std::string& packet,
                          const std::string& bbsId, std::uint16_t startError, int exitCode) {
  Complain("packing failed: " + check.Reason + ArchiverOutcome(startError, exitCode) + ".");
  if (check.Verdict == ArchiveVerdict::PacketUnreadable) {
    Complain("check whether " + archive + " holds your messages before you import it.");
  } else {
    std::string again = "your messages are kept in " + packet + "; run vxpack " + bbsId + " again once the archiver works";
    if (Exists(archive)) again += ", after moving " + archive + " away";
    Complain(again + ".");
  }
  throw ProgramHalt{ExitPackingFailed};
}

// What the run did with the entries of VXPOST.
struct RunTally {
  int Taken = 0;  // converted, with their sources deleted
  int Left = 0;   // left in VXPOST: skipped, or kept because their source could not be deleted
};

// The packet's length in bytes (0 for none) while the run takes replies.
struct PacketState {
  std::string Path;
  std::uint64_t Bytes = 0;
};

// A batch is closed at whichever bound it reaches first.  Its two flushes
// (the packet's, then the record's) are then shared by up to 256 replies,
// while a stop or a failure waits for no more than one flush of 1 MiB, a
// run cut off converts no more than that again, and the batch's list
// stays small.
constexpr std::size_t BatchReplies = 256;
constexpr std::uint64_t BatchBytes = 1 << 20;

// The replies converted into the packet, not yet flushed.
struct Batch {
  // How many replies it may take: after a source that could not be
  // deleted, one, doubled at each batch taken whole, so that a VXPOST where
  // nothing can be deleted does not convert a batch again for each reply.
  std::size_t Room = BatchReplies;
  // Whether the record says where the batch begins: once the record says
  // it, the batch's messages may be written.
  bool Begun = false;
  std::uint64_t From = 0;  // the packet's length before the batch
  std::vector<TakenReply> Replies;
  std::vector<SearchRec> Entries;  // as the search found them, to take them again
  // What a run warns of about each, once it is taken: a reply that stays
  // is warned of by the run that takes it.
  std::vector<std::vector<std::string>> Notes;
};

// A conversion that failed puts the packet back as it was before it; should
// that have failed as well, what it left of its message is cut off here,
// every step checked, so that the packet never goes on with part of a
// message whose reply stays in VXPOST.
void PutPacketBack(PacketState& packet) {
  try {
    if (packet.Bytes == 0) {
      if (Exists(packet.Path)) CutPacketBack(packet.Path, 0);
      return;
    }
    RecordFile f;
    AssignFile(f, packet.Path);
    OpenToRead(f);
    const std::uint64_t bytes = FileSizeInBytes(f);
    CloseFile(f);
    if (bytes > packet.Bytes) CutPacketBack(packet.Path, packet.Bytes);
  } catch (RunTimeError& e) {
    if (e.File.empty()) e.File = packet.Path;
    throw;
  }
}

// Converts the reply of this VXPOST entry into the packet, in the batch;
// a FROM line is put on the disk before the batch's first message.  A
// reply that cannot be converted for a reason of its own is left in
// VXPOST with a warning, and so is one whose name no DOS path can carry;
// one that was gone when it was to be read was not this run's to take.
// Any other failure ends the run.
void TakeReply(const SearchRec& entry, const ShortString<8>& bbsId, PrivateMarking marking, TakenReplies& record,
               PacketState& packet, Batch& batch, RunTally& tally) {
  const ShortString<255>& name = entry.Name;
  // The name as the user is shown it, whatever bytes it holds.
  const std::string shown = "VXPOST/" + ShownText(name.View());
  if (std::string why = UnaddressableBecause(name); !why.empty()) {
    Complain("warning: " + shown + " is skipped and left where it is: " + why + ", which a DOS path cannot "
             "carry; rename it to export it.");
    ++tally.Left;
    return;
  }
  ShortString<79> source = SourceDirectory;
  source += name.View();
  // A link is never followed: what it points to is no reply of this door.
  if (entry.Link) {
    Complain("warning: " + shown + " is a symbolic link; vxpack does not follow it, so it is left where it is.");
    ++tally.Left;
    return;
  }
  if (!batch.Begun) {
    record.Begin(packet.Bytes);
    batch.Begun = true;
    batch.From = packet.Bytes;
  }
  std::uint64_t bytes = 0;
  TakenReply taken;
  taken.PacketBytes = packet.Bytes;
  taken.Identified = true;
  taken.Name = name.Str();
  std::vector<std::string> notes;
  try {
    bytes = ConvertMessage(source, 0, ShortString<25>(), ShortString<25>(), ShortString<25>(), bbsId,
                           PacketFlush::ByCaller, marking, &taken.Source, &notes);
  } catch (const RunTimeError& e) {
    if (e.Code == DosFileNotFound && !Exists(source.Str())) {
      Complain("warning: " + shown + " was gone before it could be read; it is skipped.");
      return;
    }
    if (!IsReplysOwnFailure(e, source.Str())) throw;
    // Nothing of it was taken: the record names it nowhere, and once the
    // packet is put back, no byte of it is there either.
    PutPacketBack(packet);
    Complain("warning: " + shown + " cannot be converted (" + WhyReplyFails(e, entry) +
             "), so it is left in VXPOST.");
    ++tally.Left;
    return;
  }
  batch.Replies.push_back(std::move(taken));
  batch.Entries.push_back(entry);
  batch.Notes.push_back(std::move(notes));
  packet.Bytes = bytes;
}

void CloseBatch(const ShortString<8>& bbsId, TakenReplies& record, PacketState& packet, Batch& batch,
                RunTally& tally, std::deque<SearchRec>& again);

// A taken reply's source as it stands just before it is to be deleted.
enum class SourceNow { AsRead, Changed, Gone };

SourceNow SourceAsItIs(const TakenReply& t) {
  const std::string source = std::string(SourceDirectory) + t.Name;
  FileIdentity now;
  const int rc = Machine().IdentityAt(source, &now);
  if (rc == DosFileNotFound || rc == DosPathNotFound) return SourceNow::Gone;
  Check(rc, source);
  return now == t.Source ? SourceNow::AsRead : SourceNow::Changed;
}

// Takes a reply into the batch.  A disk that fills up while the batch's
// sources are still there gets the room they hold: the batch is closed,
// which deletes them, and the reply is tried once more.
void TakeIntoBatch(const SearchRec& entry, const ShortString<8>& bbsId, PrivateMarking marking, TakenReplies& record,
                   PacketState& packet, Batch& batch, RunTally& tally, std::deque<SearchRec>& again) {
  try {
    TakeReply(entry, bbsId, marking, record, packet, batch, tally);
  } catch (const RunTimeError& e) {
    if (e.Code != RtDiskWriteError || e.File != packet.Path || batch.Replies.empty()) throw;
    CloseBatch(bbsId, record, packet, batch, tally, again);
    TakeReply(entry, bbsId, marking, record, packet, batch, tally);
  }
}

bool BatchIsFull(const Batch& batch, const PacketState& packet) {
  return batch.Replies.size() >= batch.Room || packet.Bytes - batch.From >= BatchBytes;
}

// Takes the batch's replies: their messages are put on the disk, then
// their lines in the record with the start of the next batch, then their
// sources are deleted.  When a source cannot be deleted, its message is
// taken back out of the packet, so that it is never posted twice, and it
// stays for the next run; the batch's later messages go out with it, and
// their replies are handed back in `again` to be taken once more, in a
// batch whose start the record has yet to be told.
void CloseBatch(const ShortString<8>& bbsId, TakenReplies& record, PacketState& packet, Batch& batch,
                RunTally& tally, std::deque<SearchRec>& again) {
  if (batch.Replies.empty()) return;
  Batch closing = std::move(batch);
  batch = Batch{};
  batch.Room = std::min(BatchReplies, closing.Room * 2);
  FlushPacket(bbsId, closing.From == 0);
  record.Confirm(closing.Replies, packet.Bytes);
  batch.Begun = true;
  batch.From = packet.Bytes;
  for (std::size_t i = 0; i < closing.Replies.size(); ++i) {
    const TakenReply& t = closing.Replies[i];
    const std::string shown = "VXPOST/" + ShownText(t.Name);
    const std::string source = std::string(SourceDirectory) + t.Name;
    // The source is deleted only as it was read; one that changed since is
    // still the door's, and the message of what was read goes back out.
    SourceNow now = SourceAsItIs(t);
    int rc = 0;
    if (now == SourceNow::AsRead) {
      rc = Erase(source);
      if (rc == DosFileNotFound) now = SourceNow::Gone;
    }
    if (now == SourceNow::Gone) {
      // Its message is now the reply's only copy: it stays in the packet.
      Complain("warning: " + shown + " was deleted by someone else after it was read; its message as read is "
               "packed.");
      ++tally.Taken;
      for (const std::string& note : closing.Notes[i]) Complain("warning: " + shown + ": " + note);
      continue;
    }
    if (now == SourceNow::AsRead && rc == 0) {
      ++tally.Taken;
      for (const std::string& note : closing.Notes[i]) Complain("warning: " + shown + ": " + note);
      continue;
    }
    // The message goes back out with the batch's later ones: only right
    // when each of their sources is still there to be taken again.
    for (std::size_t j = i + 1; j < closing.Replies.size(); ++j)
      if (SourceAsItIs(closing.Replies[j]) == SourceNow::Gone)
        Check(rc != 0 ? rc : DosFileNotFound, "VXPOST/" + closing.Replies[j].Name,
              "it was deleted by someone else after it was read, and its message cannot be taken back out "
              "with " + shown + "'s");
    batch.Begun = false;
    batch.Room = 1;
    try {
      CutPacketBack(packet.Path, t.PacketBytes);
    } catch (RunTimeError& e) {
      if (e.File.empty()) e.File = packet.Path;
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

// Settles the record after a failure that ends the run; whatever it cannot
// settle now, the next run does.
void SettleAfterFailure(TakenReplies& record, const ShortString<8>& bbsId) {
  record.Abandon();
  try {
    (void)SettleDoor(bbsId);
  } catch (const RunTimeError&) {
  } catch (const SettleRefused&) {
  }
}

// Ends the run at a break, between two replies: the batch in hand is taken
// and the record finished first; what fails there is settled as far as it
// can be, and what cannot be settled now the next run does.
void StopAtBreak(const ShortString<8>& bbsId, TakenReplies& record, PacketState& packet, Batch& batch,
                 RunTally& tally) {
  if (!BreakCameIn()) return;
  try {
    std::deque<SearchRec> again;
    CloseBatch(bbsId, record, packet, batch, tally, again);
    record.Finish();
  } catch (const RunTimeError&) {
    SettleAfterFailure(record, bbsId);
  }
  EndOnBreak();
}

// What the packet holds, after the closing lines: e-mail is conference 0.
std::string HoldsLine(const std::string& archive, const PacketSurvey& held) {
  const std::uint32_t conferences = held.Messages - held.EMail;
  return archive + " holds " + std::to_string(held.Messages) + (held.Messages == 1 ? " reply: " : " replies: ") +
         std::to_string(conferences) + (conferences == 1 ? " to a conference, " : " to conferences, ") +
         std::to_string(held.EMail) + (held.EMail == 1 ? " e-mail." : " e-mails.");
}

std::string LeftLine(int left) {
  return left == 1 ? "1 reply was left in VXPOST; the warnings say why."
                   : std::to_string(left) + " replies were left in VXPOST; the warnings say why.";
}

// Standard output that failed, in words: a closed one is the likeliest
// reason for an invalid handle.
std::string OutputFailureInWords(int code) {
  return code == DosInvalidHandle ? "bad file descriptor" : CodeInWords(code);
}

// The closing lines and what the packet holds, once the packet is made
// and retired.  A quiet run keeps standard output empty; only replies left
// behind, which need the user, are still told, on standard error.
// Standard output that cannot take the lines (closed, or a full disk)
// does not undo the packet, and it is no failure to pack: one line on
// standard error says what was done, and the exit code that the report
// failed.
void ReportPacked(const std::string& archive, const std::string& holds, int left, const RunOptions& options) {
  try {
    if (!options.Quiet) {
      ConsoleWriteLine("");
      ConsoleWriteLine(archive + " has been created in your Vellix directory.  It is ready");
      ConsoleWriteLine("for importation into your BBS.");
      ConsoleWriteLine(holds);
    }
    if (left > 0) {
      if (options.Quiet) Complain(LeftLine(left));
      else ConsoleWriteLine(LeftLine(left));
    }
  } catch (const RunTimeError& e) {
    std::string done = archive + " was made; standard output: " + OutputFailureInWords(e.Code);
    if (left > 0) done += "; " + LeftLine(left);
    Complain(done);
    throw ProgramHalt{ExitReportFailed};
  }
  if (left > 0) throw ProgramHalt{ExitRepliesLeft};
}

}  // namespace

void ExportMessages(const ShortString<255>& bbsIdArgument, const RunOptions& options) {
  const PrivateMarking marking = options.PrivateReplies ? PrivateMarking::Every : PrivateMarking::EMailOnly;
  const ShortString<8> bbsId = BbsIdOrRefuse(bbsIdArgument.View());
  const DoorFiles files(bbsId.View());
  const std::string& id = files.Id;
  const std::string& packetName = files.Packet;
  const std::string& archive = files.Archive;
  RefuseUnusableDoorFiles(id);
  // Before the archiver's temporary file goes, since it says whether a
  // packing that was cut off ever finished.
  StopForCutOffPacking(bbsId, options);
  // Under the lock, a copy of a packet that an archiver left is garbage:
  // that archiver was killed before it put the copy in place.
  RemoveArchiverTemporaries(id);

  SearchRec entry;
  if (const WaitingArchive waiting = LookAtWaitingArchive(packetName, archive); waiting.There) {
    FindFirst(SourcePattern, AttrAnyFile, entry);
    try {
      StopForWaitingArchive(waiting, archive, packetName, SearchFound(SourceDirectoryName), options);
    } catch (const ProgramHalt&) {
      // The mark of a packing goes with the packet it names.
      if (!Exists(packetName)) DropPackingMark(bbsId);
      throw;
    }
  }

  // What a run cut off before left behind is settled before anything new
  // is taken.
  PacketState packet{packetName, 0};
  try {
    packet.Bytes = SettleDoor(bbsId).CompleteBytes;
  } catch (const SettleRefused& refused) {
    Complain(refused.Line);
    throw ProgramHalt{ExitDoorFileRefused};
  }

  RunTally tally;
  {
    TakenReplies record(bbsId);
    Batch batch;
    // Replies whose messages went back out with one that could not be
    // deleted, taken again before the search goes on.
    std::deque<SearchRec> again;
    FindFirst(SourcePattern, AttrAnyFile, entry);
    bool found = SearchFound(SourceDirectoryName);
    try {
      while (found || !again.empty()) {
        StopAtBreak(bbsId, record, packet, batch, tally);
        if (!again.empty()) {
          const SearchRec next = again.front();
          again.pop_front();
          TakeIntoBatch(next, bbsId, marking, record, packet, batch, tally, again);
        } else {
          TakeIntoBatch(entry, bbsId, marking, record, packet, batch, tally, again);
          FindNext(entry);
          found = SearchFound(SourceDirectoryName);
        }
        if (BatchIsFull(batch, packet)) CloseBatch(bbsId, record, packet, batch, tally, again);
        if (!found && again.empty()) CloseBatch(bbsId, record, packet, batch, tally, again);
      }
      // The deletions go on the disk before the packet can leave in an
      // archive: were they lost to a power cut after that, the replies
      // would come back to VXPOST and be posted again.
      record.Finish();
    } catch (RunTimeError&) {
      // The replies converted before the failure are taken, as far as that
      // can be done; the others stay in VXPOST.
      try {
        std::deque<SearchRec> dropped;
        CloseBatch(bbsId, record, packet, batch, tally, dropped);
      } catch (const RunTimeError&) {
      }
      SettleAfterFailure(record, bbsId);
      throw;
    }
  }

  if (packet.Bytes == 0) {
    // Nothing to pack: no reply taken, and no packet from before.
    if (tally.Left == 0) EndWithNothingToExport(options);
    Complain("nothing was packed; " + LeftLine(tally.Left));
    throw ProgramHalt{ExitRepliesLeft};
  }

  // Counted by the packet's own headers, a left-over packet's messages too.
  const PacketSurvey held = SurveyPacketAt(packetName);

  // The last point where a break stops the run: once the archiver has
  // started, the run finishes and says what became of the packet.
  StopIfBreakPending();
  HoldBreaks();
  TakenReplies mark(bbsId);
  mark.MarkPacking(packet.Bytes);
  ShortString<255> command = "PKZIP ";
  command += archive;
  command += ' ';
  command += packetName;
  ShellHook(command);
  const std::uint16_t startError = LastDosError;
  const int exitCode = startError == 0 ? Machine().ExitCodeOfLastRun() : 0;

  // The message file is the only copy of the replies: it goes only once
  // the archive is known to hold it whole.
  const ArchiveCheckResult check = CheckArchiveHolds(archive, packetName);
  if (check.Verdict != ArchiveVerdict::Holds) {
    // An archive that does not hold the packet was made in vain; one whose
    // packet could not be read back may hold it all the same.
    if (check.Verdict != ArchiveVerdict::PacketUnreadable) mark.EndPacking();
    StopForFailedPacking(check, archive, packetName, id, startError, exitCode);
  }
  try {
    RetirePackedPacket(packetName, archive);
  } catch (const ProgramHalt&) {
    if (!Exists(archive)) mark.EndPacking();
    throw;
  }
  mark.EndPacking();
  ReportPacked(archive, HoldsLine(archive, held), tally.Left, options);
}
