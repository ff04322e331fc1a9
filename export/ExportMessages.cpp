#include "export/ExportMessages.h"

#include <string>
#include <string_view>

#include "export/ArchiveCheck.h"
#include "export/BbsId.h"
#include "export/Complain.h"
#include "export/ConvertMessage.h"
#include "export/PacketRecovery.h"
#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"
#include "screen/Alert.h"
#include "util/Files.h"
#include "util/Shell.h"

namespace {

constexpr std::string_view SourcePattern = "VXPOST\\*.MSG";
constexpr std::string_view SourceDirectory = "VXPOST\\";
constexpr std::string_view NothingToExport = "No messages to export.";

// Whether the entry is there.  A search that fails for any other reason
// than a missing entry ends the run: what is decided on the answer (never
// to add to a waiting archive, above all) must not rest on a guess.
bool Exists(const std::string& path) {
  if (FileExists(ShortString<255>(path))) return true;
  if (LastDosError != DosFileNotFound && LastDosError != DosPathNotFound && LastDosError != DosNoMoreFiles)
    RaiseRunTimeError(LastDosError);
  return false;
}

int Erase(std::string_view path) { return EraseFile(ShortString<255>(path)); }

// An archive from an earlier run is never overwritten or added to.  When
// that run was cut off after packing, its message file is already in the
// archive and is deleted first; whatever else there is to export must
// wait until the archive has been imported or moved.
void StopForWaitingArchive(const std::string& archive, const std::string& packet, bool haveSource) {
  if (Exists(packet) && CheckArchiveHolds(archive, packet).Verdict == ArchiveVerdict::Holds) (void)Erase(packet);
  if (haveSource || Exists(packet)) {
    ShowAlert(ShortString<255>(archive + " is still waiting: import it into your BBS or move it first."), false);
    throw ProgramHalt{ExitReplyPacketWaiting};
  }
  ShowAlert(ShortString<255>(NothingToExport), true);
}

// What the command interpreter and the archiver answered, for the message
// when the archive does not hold the packet.
std::string ArchiverOutcome(std::uint16_t startError, int exitCode) {
  if (startError != 0) {
    std::string interpreter = Machine().Environment("COMSPEC").value_or("");
    if (interpreter.empty()) return "; no command interpreter is set (COMSPEC)";
    return "; the command interpreter " + interpreter + " could not be started (DOS error " +
           std::to_string(startError) + ")";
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

// Why the DOS path of a reply cannot carry this name (a DOS separator in
// it, or too long for the path); empty when it can.
std::string UnaddressableBecause(const ShortString<255>& name) {
  if (name.View().find('\\') != std::string_view::npos) return "its name has a \\ in it";
  if (SourceDirectory.size() + name.Length() > ShortString<79>::Capacity)
    return "its name is longer than " + std::to_string(ShortString<79>::Capacity - SourceDirectory.size()) +
           " characters";
  return {};
}

// Converts the reply of this VXPOST entry and deletes its source; false
// when the entry was skipped.  A reply whose conversion fails stays, and
// the run ends with the failure, unless the file was gone when it was to
// be read: then it was not this run's to take.
bool TakeReply(const ShortString<255>& name, const ShortString<8>& bbsId) {
  // The name as it stands in the directory, whatever it holds.
  const std::string shown = "VXPOST/" + name.Str();
  if (std::string why = UnaddressableBecause(name); !why.empty()) {
    Complain("warning: " + shown + " is skipped and left where it is: " + why + ", which a DOS path cannot "
             "carry; rename it to export it.");
    return false;
  }
  ShortString<79> source = SourceDirectory;
  source += name.View();
  try {
    ConvertMessage(source, 0, ShortString<25>(), ShortString<25>(), ShortString<25>(), bbsId);
  } catch (const RunTimeError& e) {
    if (e.Code == DosFileNotFound && !Exists(source.Str())) {
      Complain("warning: " + shown + " was gone before it could be read; it is skipped.");
      return false;
    }
    throw;
  }
  if (int rc = Erase(source.View()); rc != 0)
    Complain("warning: " + shown + " could not be deleted (DOS error " + std::to_string(rc) +
             "); the next run exports it again.");
  return true;
}

}  // namespace

void ExportMessages(const ShortString<255>& bbsIdArgument) {
  const ShortString<8> bbsId = BbsIdOrRefuse(bbsIdArgument.View());
  const std::string id = bbsId.Str();
  const std::string packet = id + ".MSG";
  const std::string archive = id + ".REP";

  SearchRec entry;
  FindFirst(SourcePattern, AttrAnyFile, entry);
  bool found = LastDosError == 0;

  if (Exists(archive)) StopForWaitingArchive(archive, packet, found);
  bool converted = false;
  while (found) {
    if (TakeReply(entry.Name, bbsId)) converted = true;
    FindNext(entry);
    found = LastDosError == 0;
  }

  if (!converted) {
    // A message file left by an earlier run holds replies too: it is
    // packed even when VXPOST has nothing new (or only entries skipped).
    if (!Exists(packet)) ShowAlert(ShortString<255>(NothingToExport), true);
    // Packed without a conversion first, it may end in a message a crash
    // cut short; it goes without it.
    TrimIncompletePacket(packet);
  } else {
    // The deletions of the sources go on the disk before the packet can
    // leave in an archive: were they lost to a power cut after that, the
    // replies would come back to VXPOST and be posted again.
    CheckIo(Machine().SyncDirectoryOf(std::string(SourcePattern)));
  }

  ShortString<255> command = "PKZIP ";
  command += archive;
  command += ' ';
  command += packet;
  ShellHook(command);
  const std::uint16_t startError = LastDosError;
  const int exitCode = startError == 0 ? Machine().ExitCodeOfLastRun() : 0;

  // The message file is the only copy of the replies: it goes only once
  // the archive is known to hold it whole.
  const ArchiveCheckResult check = CheckArchiveHolds(archive, packet);
  if (check.Verdict != ArchiveVerdict::Holds) StopForFailedPacking(check, archive, packet, id, startError, exitCode);
  if (int rc = Erase(packet); rc != 0)
    Complain("warning: " + packet + " could not be deleted (DOS error " + std::to_string(rc) + "); " + archive +
             " holds its messages, so delete it yourself or they are packed again by the next run.");

  ConsoleWriteLine("");
  ConsoleWriteLine(id + ".REP has been created in your Vellix directory.  It is ready");
  ConsoleWriteLine("for importation into your BBS.");
}
