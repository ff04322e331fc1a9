#include "export/run/Pack.h"

#include <optional>
#include <string>

#include "common/ArchiverExitCodes.h"
#include "export/packet/ArchiveCheck.h"
#include "export/Complain.h"
#include "export/DoorFiles.h"
#include "export/ExitCodes.h"
#include "export/packet/HeaderSections.h"
#include "export/door/ReplySources.h"
#include "export/run/RunEnds.h"
#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"
#include "util/Shell.h"

namespace {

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

}  // namespace

namespace run {

PacketSurvey Pack(ExportRun& run) {
  const DoorFiles& files = run.Files;
  bool withHeaders = false;
  // Until the archiver starts, a run that ends takes the ledger away, and
  // with it the mark its last batch may have made: the archiver never
  // ran, and the next run is not to ask whether an archive was made.  The
  // sources it names are all gone, and that is on the disk.
  try {
    if (run.Packet.Bytes == 0) {
      // Nothing to pack: no reply taken, and no packet from before.  The
      // record goes unflushed: beside no packet it marks nothing.
      (void)run.Ledger.EndPacking(false);
      if (run.Tally.Left == 0) EndWithNothingToExport(run.Options);
      Complain("nothing was packed; " + LeftLine(run.Tally.Left));
      throw ProgramHalt{ExitRepliesLeft};
    }

    // The headers file goes in as HEADERS.DAT, the name the BBS looks for.
    run.HeadersThere = SectionsThere(files.Headers);
    withHeaders = run.HeadersThere && !run.Options.NoHeadersFile;

    // The last point where a break stops the run: once the archiver has
    // started, the run finishes and says what became of the packet.
    StopIfBreakPending();
    run.BreaksHeld.emplace();
    run.Ledger.MarkPacking(run.Packet.Bytes);
  } catch (RunTimeError& e) {
    if (const int rc = run.Ledger.EndPacking(); rc != 0)
      e.Reason = (e.Reason.empty() ? CodeInWords(e.Code) : e.Reason) + "; " + MarkLeft(files, rc) +
                 ArchiverNeverRan(files);
    throw;
  } catch (const ProgramHalt&) {
    if (const int rc = run.Ledger.EndPacking(); rc != 0)
      Complain(MarkLeft(files, rc) + ArchiverNeverRan(files) + ".");
    throw;
  }
  ShortString<255> command = "PKZIP ";
  command += files.Archive;
  command += ' ';
  command += files.Packet;
  if (withHeaders) {
    command += ' ';
    command += files.Headers;
    command += '=';
    command += HeadersEntryName;
  }
  ShellHook(command);
  // The command hook answers nothing: the start's outcome is the program
  // run's code, which the run-time leaves in LastDosError alone.
  const std::uint16_t startError = LastDosError;
  const int exitCode = startError == 0 ? Machine().ExitCodeOfLastRun() : 0;

  // The message file is the only copy of the replies: it goes only once
  // the archive is known to hold it whole.
  // The check reads the packet through, and its messages are counted by
  // their own headers on the way, a left-over packet's too.
  std::optional<PacketWalk> walk;
  const ArchiveCheckResult check = CheckArchiveHolds(
      files.Archive, files.Packet, withHeaders ? files.Headers : std::string(),
      [&walk](std::uint64_t packetSize, const std::uint8_t* data, std::size_t n) {
        if (!walk) walk.emplace(packetSize);
        walk->Take(data, n);
      });
  if (check.Verdict != ArchiveVerdict::Holds) {
    // An archive that does not hold the packet was made in vain, and the
    // mark goes; one whose packet could not be read back may hold it all
    // the same, and the mark stays beside it, for the user to answer.
    const bool mayHold = check.Verdict == ArchiveVerdict::PacketUnreadable && Exists(files.Archive);
    StopForFailedPacking(check, files, startError, exitCode, mayHold ? 0 : run.Ledger.EndPacking());
  }
  // An empty packet hands over no bytes, and holds no message.
  return walk ? walk->Survey() : PacketSurvey{};
}

}  // namespace run
