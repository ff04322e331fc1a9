#include "export/DoorFiles.h"

#include "export/Complain.h"
#include "export/ExportMessages.h"
#include "export/ReplySources.h"
#include "platform/DirSearch.h"
#include "platform/RunTimeError.h"
#include "platform/ShownText.h"

std::vector<UnusableDoorFile> UnusableDoorFiles(const std::string& bbsId) {
  std::vector<UnusableDoorFile> unusable;
  for (const char* extension : {".MSG", ".TKN", ".REP"}) {
    const std::string name = bbsId + extension;
    SearchRec entry;
    FindFirst(name, AttrAnyFile, entry);
    // Every entry of that name without regard to case: the one a run
    // opens is among them.
    for (bool more = SearchFound(); more; FindNext(entry), more = SearchFound()) {
      const std::string shown = ShownText(entry.Name.View());
      if (entry.Link) {
        unusable.push_back({shown, "is a symbolic link", true});
        break;
      }
      if ((entry.Attr & AttrDirectory) != 0) {
        unusable.push_back({shown, "is not a regular file (a directory)"});
        break;
      }
      if ((entry.Attr & AttrArchive) == 0) {
        unusable.push_back({shown, "is not a regular file (a FIFO or a device)"});
        break;
      }
    }
  }
  return unusable;
}

void RefuseUnusableDoorFiles(const std::string& bbsId) {
  const std::vector<UnusableDoorFile> unusable = UnusableDoorFiles(bbsId);
  if (unusable.empty()) return;
  for (const UnusableDoorFile& f : unusable)
    Complain(f.Link ? f.Name + " is a symbolic link; vxpack does not follow it. Nothing was done: put the file "
                      "itself in its place, or remove the link, and run vxpack again."
                    : f.Name + " " + f.What + "; vxpack does not use it. Nothing was done: move it out of the "
                      "way and run vxpack again.");
  throw ProgramHalt{ExitDoorFileRefused};
}
