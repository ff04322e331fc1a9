#include "export/ExportCommand.h"

#include <string>
#include <string_view>

#include "export/BbsId.h"
#include "export/CommandLine.h"
#include "export/Complain.h"
#include "export/door/DoorLock.h"
#include "export/ExportMessages.h"
#include "export/ListExport.h"
#include "export/door/ReplySources.h"
#include "platform/Console.h"
#include "platform/Platform.h"
#include "platform/ShownText.h"
#include "screen/Alert.h"
#include "screen/TextScreen.h"
#include "screen/Windows.h"
#include "timing/HeapPolicy.h"
#include "util/Files.h"
#include "util/Shell.h"

#ifndef VXPACK_VERSION
#define VXPACK_VERSION "0.0.0"
#endif

namespace {

constexpr std::string_view Version = VXPACK_VERSION;

void PrintUsage() {
  const std::string text = UsageText();
  ConsoleWrite(text);
}

// A command line that asks for nothing the program knows: what is wrong
// and the usage text, both on standard error, and nothing else is done.
int RefuseCommandLine(const std::string& error) {
  // The error quotes the argument as typed, which may hold anything.
  Complain(ShownArgument(error));
  const std::string text = UsageText();
  Machine().WriteError(text.data(), text.size());
  return ExitUsageError;
}

}  // namespace

std::string UsageText() {
  std::string text = "\n";
  text += "VXPACK " + std::string(Version) + " - packs Vellix mail door replies into a QWK reply packet\n";
  text += "\n";
  text += "USAGE: VXPACK <BBS ID>\n";
  text += "\n";
  text += "  BBS ID : A 1-8 character word that identifies a particular BBS.\n";
  text += "           This should be identical to what you have setup in your QWK\n";
  text += "           mail door.\n";
  text += "\n";
  text += "ALSO:  VXPACK --list <BBS ID>  (or -n)  what a run would do, touching nothing\n";
  text += "       VXPACK --private <BBS ID>  every reply marked private, not only e-mail\n";
  text += "       VXPACK -q <BBS ID>  (or --quiet)  no output unless something needs you\n";
  text += "       VXPACK --pack-again <BBS ID>  pack a message file whose packing was cut off\n";
  text += "       VXPACK --no-headers-file <BBS ID>  pack no HEADERS.DAT, for a BBS that refuses it\n";
  text += "       VXPACK --help | --version\n";
  text += "       man vxpack  the whole story: every option, message, file and exit code\n";
  return text;
}

int ExportCommand() {
  const CommandLine line = ReadCommandLine(Machine().Arguments());
  switch (line.What) {
    case Request::Usage:
      PrintUsage();
      return 0;
    case Request::Version:
      ConsoleWriteLine(std::string("vxpack ") + std::string(Version));
      return 0;
    case Request::UsageError:
      return RefuseCommandLine(line.Error);
    case Request::List:
    case Request::Export:
      break;
  }
  // A BBS ID that cannot name a file is refused before the door is looked
  // at in any way, so that it gets the same answer wherever it is run.
  const ShortString<8> bbsId = BbsIdOrRefuse(line.BbsIdArgument);
  // Everything from here on looks at the door directory, so it is locked
  // first and stays locked until the program ends.  The listing takes the
  // lock too, so that it never sees a run half way through.
  LockDoorDirectory();
  if (line.What == Request::List) return ListExport(bbsId, line.Options);
  if (!Exists(std::string(SourceDirectoryName))) {
    // Also a quiet run says this, on standard error: it may be the wrong
    // directory, which the user must know about.
    ShowAlert(ShortString<255>("Either no messages to export or not run from Vellix home directory."), false,
              line.Options.Quiet ? AlertForm::LineOnly : AlertForm::BoxWhereSeen);
    return 0;
  }
  ExportMessages(bbsId, line.Options);
  return 0;
}

int VxpackMain() {
  InstallHeapPolicy();
  InitShell();
  InitTextScreen();
  ResetRegions();
  return ExportCommand();
}
