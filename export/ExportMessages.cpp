#include "export/ExportMessages.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "common/ArchiverExitCodes.h"
#include "export/ArchiveCheck.h"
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
// so that a run from cron that found nothing mails nobody.  An archive
// still waiting (`waitingArchive`, when not empty) is named all the same,
// quiet or not: it still needs the user, who may have forgotten to import
// it.
[[noreturn]] void EndWithNothingToExport(const RunOptions& options, const std::string& waitingArchive = {}) {
  if (!options.Quiet) ShowAlert(ShortString<255>(NothingToExport), false);
  if (!waitingArchive.empty()) Complain(waitingArchive + " is still waiting to be imported into your BBS.");
  StopIfBreakPending();
  throw ProgramHalt{0};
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
  EndWithNothingToExport(options, archive);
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
  if (exitCode != 0)
    return "; the archiver's command ended with exit code " + std::to_string(exitCode) +
           (exitCode == ArchiverDiskFull ? ": the disk is full" : "");
  return {};
}

// A mark of the packing that could not be taken back, although the run
// knows what became of the packing: the next run will ask, so the user is
// told the answer.  `rc` is the failed deletion's code.
std::string MarkLeft(const DoorFiles& files, int rc) {
  return files.Ledger + ", which says that " + files.Packet + " is being packed, could not be removed (" +
         CodeInWords(rc) + ")";
}

// `markLeft` is the code of the mark's failed deletion, 0 when it is gone
// or stays beside an archive that may hold the packet.
void StopForFailedPacking(const ArchiveCheckResult& check, const DoorFiles& files, std::uint16_t startError,
                          int exitCode, int markLeft) {
  const std::string &archive = files.Archive, &packet = files.Packet;
  Complain("packing failed: " + check.Reason + ArchiverOutcome(startError, exitCode) + ".");
  if (check.Verdict == ArchiveVerdict::PacketUnreadable && Exists(archive)) {
    Complain("check whether " + archive + " holds your messages before you import it.");
  } else {
    // The cause the archiver named is the one to mend first.
    const bool diskFull = startError == 0 && exitCode == ArchiverDiskFull;
    auto after = [diskFull](const std::string& run) {
      return diskFull ? "free space in this directory's file system, then " + run : run + " once the archiver works";
    };
    std::string again = "your messages are kept in " + packet + "; ";
    if (markLeft != 0)
      again += MarkLeft(files, markLeft) + ", but no archive holds them: " +
               after("run vxpack --pack-again " + files.Id);
    else
      again += after("run vxpack " + files.Id + " again");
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
// (the packet's, then the ledger's) are then shared by up to 256 replies,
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
  // Whether the ledger says where the batch begins: once the ledger says
  // it, the batch's messages may be written.
  bool Begun = false;
  std::uint64_t From = 0;  // the packet's length before the batch
  std::vector<TakenReply> Replies;
  std::vector<SearchRec> Entries;  // as the search found them, to take them again
  // What a run warns of about each, once it is taken: a reply that stays
  // is warned of by the run that takes it.
  std::vector<std::vector<std::string>> Notes;
};

// What the stages of one export run share.
struct ExportRun {
  ExportRun(const ShortString<8>& bbsId, const RunOptions& options)
      : BbsId(bbsId),
        Files(bbsId.View()),
        Options(options),
        Marking(options.PrivateReplies ? PrivateMarking::Every : PrivateMarking::EMailOnly),
        Packet{Files.Packet, 0},
        PackingMark(bbsId) {}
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
  // Made in place of the ledger while the archiver packs (MarkPacking).
  TakenReplies PackingMark;
  // From the archiver's start to the end of the run.
  std::optional<HeldBreaks> BreaksHeld;
};

// What the take stage works with besides: the ledger of the replies being
// taken, the batch in hand, and the replies whose messages went back out
// with one that could not be deleted, taken again before the search goes
// on.
struct Taking {
  explicit Taking(ExportRun& run) : Run(run), Ledger(run.BbsId) {}
  ExportRun& Run;
  TakenReplies Ledger;
  Batch Open;
  std::deque<SearchRec> Again;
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
  const std::string shown = ShownSource(name.View());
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
    taking.Ledger.Begin(packet.Bytes);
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
    bytes = ConvertMessage(source, 0, ShortString<25>(), ShortString<25>(), ShortString<25>(),
                           taking.Run.BbsId,
                           {PacketFlush::ByCaller, taking.Run.Marking, &taken.Source, &notes});
  } catch (const RunTimeError& e) {
    if (e.Code == DosFileNotFound && !Exists(source.Str())) {
      Complain("warning: " + shown + " was gone before it could be read; it is skipped.");
      return;
    }
    if (!IsReplysOwnFailure(e, source.Str())) throw;
    // Nothing of it was taken: the ledger names it nowhere, and once the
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

void CloseBatch(Taking& taking, std::deque<SearchRec>& again);

// Takes a reply into the batch.  A disk that fills up while the batch's
// sources are still there gets the room they hold: the batch is closed,
// which deletes them, and the reply is tried once more.  Should the close
// hand replies back to be taken again, they came before this one, which
// then waits behind them.
void TakeIntoBatch(Taking& taking, const SearchRec& entry) {
  try {
    TakeReply(taking, entry);
  } catch (const RunTimeError& e) {
    if (e.Code != RtDiskWriteError || e.File != taking.Run.Packet.Path || taking.Open.Replies.empty()) throw;
    const std::size_t waiting = taking.Again.size();
    CloseBatch(taking, taking.Again);
    if (const std::size_t back = taking.Again.size() - waiting; back > 0) {
      taking.Again.insert(taking.Again.begin() + static_cast<std::ptrdiff_t>(back), entry);
      return;
    }
    TakeReply(taking, entry);
  }
}

bool BatchIsFull(const Batch& batch, const PacketState& packet) {
  return batch.Replies.size() >= batch.Room || packet.Bytes - batch.From >= BatchBytes;
}

// Takes the batch's replies: their messages are put on the disk, then
// their lines in the ledger with the start of the next batch, then their
// sources are deleted.  When a source cannot be deleted, its message is
// taken back out of the packet, so that it is never posted twice, and it
// stays for the next run; the batch's later messages go out with it, and
// their replies are handed back in `again` to be taken once more, in a
// batch whose start the ledger has yet to be told.
void CloseBatch(Taking& taking, std::deque<SearchRec>& again) {
  PacketState& packet = taking.Run.Packet;
  RunTally& tally = taking.Run.Tally;
  Batch& batch = taking.Open;
  if (batch.Replies.empty()) return;
  Batch closing = std::move(batch);
  batch = Batch{};
  batch.Room = std::min(BatchReplies, closing.Room * 2);
  FlushPacket(taking.Run.BbsId, closing.From == 0);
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
    std::deque<SearchRec> again;
    CloseBatch(taking, again);
    taking.Ledger.Finish();
  } catch (const RunTimeError&) {
    SettleAfterFailure(taking);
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

// The four stages of a run.  Each ends the program (ProgramHalt) when the
// run cannot go on, and otherwise leaves the door as its comment says.

// Prepare: the door is the run's to take from.  Door files it will not use
// are refused, a packing that was cut off or an archive still waiting ends
// the run, and what a run cut off left is settled; run.Packet is then the
// packet from before that is still to be packed (0 bytes for none).
void Prepare(ExportRun& run) {
  const DoorFiles& files = run.Files;
  RefuseUnusableDoorFiles(files.Id);
  // Before the archiver's temporary file goes, since it says whether a
  // packing that was cut off ever finished.
  StopForCutOffPacking(run.BbsId, run.Options);
  // Under the lock, a copy of a packet that an archiver left is garbage:
  // that archiver was killed before it put the copy in place.
  RemoveArchiverTemporaries(files.Id);

  if (const WaitingArchive waiting = LookAtWaitingArchive(files.Packet, files.Archive); waiting.There) {
    SearchRec entry;
    FindFirst(SourcePattern, AttrAnyFile, entry);
    try {
      StopForWaitingArchive(waiting, files.Archive, files.Packet, SearchFound(SourceDirectoryName), run.Options);
    } catch (const ProgramHalt&) {
      // The mark of a packing goes with the packet it names.
      if (!Exists(files.Packet)) DropPackingMark(run.BbsId);
      throw;
    }
  }

  // What a run cut off before left behind is settled before anything new
  // is taken.
  try {
    run.Packet.Bytes = SettleDoor(run.BbsId).CompleteBytes;
  } catch (const SettleRefused& refused) {
    Complain(refused.Line);
    throw ProgramHalt{ExitDoorFileRefused};
  }
}

// Take: every reply of VXPOST that could be taken is in the packet, on the
// disk, with its source deleted and the ledger finished; run.Tally counts
// them and those left in VXPOST with a warning.  A failure that ends the
// run takes the replies converted before it as far as it can.
void Take(ExportRun& run) {
  Taking taking(run);
  SearchRec entry;
  FindFirst(SourcePattern, AttrAnyFile, entry);
  bool found = SearchFound(SourceDirectoryName);
  try {
    while (found || !taking.Again.empty()) {
      StopAtBreak(taking);
      if (!taking.Again.empty()) {
        const SearchRec next = taking.Again.front();
        taking.Again.pop_front();
        TakeIntoBatch(taking, next);
      } else {
        TakeIntoBatch(taking, entry);
        FindNext(entry);
        found = SearchFound(SourceDirectoryName);
      }
      if (BatchIsFull(taking.Open, run.Packet)) CloseBatch(taking, taking.Again);
      if (!found && taking.Again.empty()) CloseBatch(taking, taking.Again);
    }
    // The deletions go on the disk before the packet can leave in an
    // archive: were they lost to a power cut after that, the replies
    // would come back to VXPOST and be posted again.
    taking.Ledger.Finish();
  } catch (RunTimeError&) {
    // The replies converted before the failure are taken, as far as that
    // can be done; the others stay in VXPOST.
    try {
      std::deque<SearchRec> dropped;
      CloseBatch(taking, dropped);
    } catch (const RunTimeError&) {
    }
    SettleAfterFailure(taking);
    throw;
  }
}

// Pack: the archive holds the packet whole, and the mark of the packing
// is on the disk; answers what the packet holds.  With nothing to pack,
// or when the archive does not hold the packet, the run ends.
PacketSurvey Pack(ExportRun& run) {
  const DoorFiles& files = run.Files;
  if (run.Packet.Bytes == 0) {
    // Nothing to pack: no reply taken, and no packet from before.
    if (run.Tally.Left == 0) EndWithNothingToExport(run.Options);
    Complain("nothing was packed; " + LeftLine(run.Tally.Left));
    throw ProgramHalt{ExitRepliesLeft};
  }

  // Counted by the packet's own headers, a left-over packet's messages too.
  const PacketSurvey held = SurveyPacketAt(files.Packet);

  // The last point where a break stops the run: once the archiver has
  // started, the run finishes and says what became of the packet.
  StopIfBreakPending();
  run.BreaksHeld.emplace();
  try {
    run.PackingMark.MarkPacking(run.Packet.Bytes);
  } catch (RunTimeError& e) {
    // The archiver never ran: what was made of the mark goes, so that the
    // next run packs the messages rather than ask whether an archive of
    // them was made.
    if (const int rc = run.PackingMark.EndPacking(); rc != 0)
      e.Reason = (e.Reason.empty() ? CodeInWords(e.Code) : e.Reason) + "; " + MarkLeft(files, rc) +
                 ", but the archiver never ran: vxpack --pack-again " + files.Id + " packs it";
    throw;
  }
  ShortString<255> command = "PKZIP ";
  command += files.Archive;
  command += ' ';
  command += files.Packet;
  ShellHook(command);
  const std::uint16_t startError = LastDosError;
  const int exitCode = startError == 0 ? Machine().ExitCodeOfLastRun() : 0;

  // The message file is the only copy of the replies: it goes only once
  // the archive is known to hold it whole.
  const ArchiveCheckResult check = CheckArchiveHolds(files.Archive, files.Packet);
  if (check.Verdict != ArchiveVerdict::Holds) {
    // An archive that does not hold the packet was made in vain, and the
    // mark goes; one whose packet could not be read back may hold it all
    // the same, and the mark stays beside it, for the user to answer.
    const bool mayHold = check.Verdict == ArchiveVerdict::PacketUnreadable && Exists(files.Archive);
    StopForFailedPacking(check, files, startError, exitCode, mayHold ? 0 : run.PackingMark.EndPacking());
  }
  return held;
}

// Retire: the packet is gone, its archive ready to import, the mark of the
// packing removed, and the closing lines written.
void Retire(ExportRun& run, const PacketSurvey& held) {
  const DoorFiles& files = run.Files;
  try {
    RetirePackedPacket(files.Packet, files.Archive);
  } catch (const ProgramHalt&) {
    // The archive was taken back: nothing holds the packet.
    if (!Exists(files.Archive))
      if (const int rc = run.PackingMark.EndPacking(); rc != 0)
        Complain(MarkLeft(files, rc) + ", but its archive was deleted again: vxpack --pack-again " + files.Id +
                 " packs it.");
    throw;
  }
  // The packet is gone: the mark no longer counts, whatever became of it.
  (void)run.PackingMark.EndPacking();
  ReportPacked(files.Archive, HoldsLine(files.Archive, held), run.Tally.Left, run.Options);
}

}  // namespace

void ExportMessages(const ShortString<8>& bbsId, const RunOptions& options) {
  ExportRun run(bbsId, options);
  Prepare(run);
  Take(run);
  const PacketSurvey held = Pack(run);
  Retire(run, held);
}
