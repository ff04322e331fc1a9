#include <string_view>

#include "export/DoorLock.h"
#include "export/ExportMessages.h"
#include "platform/Console.h"
#include "platform/Params.h"
#include "screen/Alert.h"
#include "screen/TextScreen.h"
#include "timing/Delay.h"
#include "timing/HeapPolicy.h"
#include "util/Files.h"
#include "util/Shell.h"

#ifndef VXPACK_VERSION
#define VXPACK_VERSION "0.0.0"
#endif

namespace {

constexpr std::string_view Version = VXPACK_VERSION;

void PrintUsage() {
  ConsoleWriteLine("");
  ConsoleWriteLine(std::string("VXPACK ") + std::string(Version) +
                   " - packs Vellix mail door replies into a QWK reply packet");
  ConsoleWriteLine("");
  ConsoleWriteLine("USAGE: VXPACK <BBS ID>");
  ConsoleWriteLine("");
  ConsoleWriteLine("  BBS ID : A 1-8 character word that identifies a particular BBS.");
  ConsoleWriteLine("           This should be identical to what you have setup in your QWK");
  ConsoleWriteLine("           mail door.");
}

bool AsksForHelp(const ShortString<255>& word) { return word == "-h" || word == "--help" || word == "/?"; }

}  // namespace

int ExportCommand() {
  if (ParamCount() == 0) {
    PrintUsage();
    return 0;
  }
  const ShortString<255> first = ParamStr(1);
  if (AsksForHelp(first)) {
    PrintUsage();
    return 0;
  }
  if (first == "--version") {
    ConsoleWriteLine(std::string("VXPACK ") + std::string(Version));
    return 0;
  }
  // Everything from here on looks at the door directory, so it is locked
  // first and stays locked until the program ends.
  LockDoorDirectory();
  if (!FileExists(ShortString<255>("VXPOST"))) {
    ShowAlert(ShortString<255>("Either no messages to export or not run from Vellix home directory."), false);
    return 0;
  }
  ExportMessages(first);
  return 0;
}

int VxpackMain() {
  InstallHeapPolicy();
  InitShell();
  InitTextScreen();
  CalibrateDelay();
  return ExportCommand();
}
