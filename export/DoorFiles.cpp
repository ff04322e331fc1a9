#include "export/DoorFiles.h"

#include "export/Complain.h"
#include "export/ExportMessages.h"
#include "export/ReplySources.h"
#include "platform/DirSearch.h"
#include "platform/RunTimeError.h"
#include "platform/ShownText.h"

std::vector<std::string> LinkedDoorFiles(const std::string& bbsId) {
  std::vector<std::string> linked;
  for (const char* extension : {".MSG", ".TKN", ".REP"}) {
    const std::string name = bbsId + extension;
    SearchRec entry;
    FindFirst(name, AttrAnyFile, entry);
    // Every entry of that name without regard to case: the one a run
    // opens is among them.
    for (bool more = SearchFound(); more; FindNext(entry), more = SearchFound())
      if (entry.Link) {
        linked.push_back(ShownText(entry.Name.View()));
        break;
      }
  }
  return linked;
}

void RefuseLinkedDoorFiles(const std::string& bbsId) {
  const std::vector<std::string> linked = LinkedDoorFiles(bbsId);
  if (linked.empty()) return;
  for (const std::string& name : linked)
    Complain(name + " is a symbolic link; vxpack does not follow it. Nothing was done: put the file itself in its "
             "place, or remove the link, and run vxpack again.");
  throw ProgramHalt{ExitDoorFileRefused};
}
