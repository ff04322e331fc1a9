#include "export/run/RunEnds.h"

#include <string>
#include <string_view>

#include "export/Complain.h"
#include "export/ExitCodes.h"
#include "platform/Console.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"

namespace {

constexpr std::string_view NothingToExport = "No messages to export.";

// Standard output that failed, in words: a closed one is the likeliest
// reason for an invalid handle.
std::string OutputFailureInWords(int code) {
  return code == DosInvalidHandle ? "bad file descriptor" : CodeInWords(code);
}

}  // namespace

AlertForm FormFor(const RunOptions& options) {
  return options.Quiet ? AlertForm::LineOnly : AlertForm::BoxWhereSeen;
}

[[noreturn]] void EndWithNothingToExport(const RunOptions& options, const std::string& waitingArchive) {
  if (!options.Quiet) ShowAlert(ShortString<255>(NothingToExport), false);
  if (!waitingArchive.empty()) Complain(waitingArchive + " is still waiting to be imported into your BBS.");
  StopIfBreakPending();
  throw ProgramHalt{0};
}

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

std::string MarkLeft(const DoorFiles& files, int rc, bool removed) {
  return files.Ledger + ", which says that " + files.Packet + " is being packed, could not be " +
         (removed ? "removed" : "changed") + " (" + CodeInWords(rc) + ")";
}

std::string ArchiverNeverRan(const DoorFiles& files) {
  return ", but the archiver never ran: vxpack --pack-again " + files.Id + " packs it";
}
