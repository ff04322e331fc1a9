#include "export/DoorFiles.h"

#include <deque>

#include "export/Complain.h"
#include "export/ExitCodes.h"
#include "export/door/ReplySources.h"
#include "platform/DirSearch.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"
#include "platform/ShownText.h"
#include "util/Files.h"

namespace {

bool IsLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsTemporaryName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + DoorFiles::ArchiverTemporaryRandom || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i)
    if (!IsLetterOrDigit(name[i])) return false;
  return true;
}

}  // namespace

DoorFiles::DoorFiles(std::string_view bbsId)
    : Id(bbsId),
      Packet(Id + ".MSG"),
      Ledger(Id + ".TKN"),
      Archive(Id + ".REP"),
      Headers(Id + ".HDR"),
      ArchiverTemporaryPrefix("." + Archive + ".") {}

const DoorFiles& DoorFilesOf(std::string_view bbsId) {
  // A process names one door, or a few in tests; a deque keeps each in
  // its place as more are added.
  static std::deque<DoorFiles> built;
  for (const DoorFiles& files : built)
    if (files.Id == bbsId) return files;
  return built.emplace_back(bbsId);
}

void FlushDoorDirectory(const std::string& name, std::source_location where) {
  if (const int rc = Machine().SyncDirectoryOf(name); rc != 0)
    throw RunTimeError{static_cast<std::uint16_t>(rc), CodeLocation::From(where), {},
                       "the door directory could not be flushed to the disk (" + CodeInWords(rc) + ")"};
}

std::string HeadersBeside(std::string_view packetPath) {
  const std::string_view extension = ".MSG";
  if (packetPath.ends_with(extension)) packetPath.remove_suffix(extension.size());
  return DoorFiles(packetPath).Headers;
}

std::vector<UnusableDoorFile> UnusableDoorFiles(const std::string& bbsId) {
  std::vector<UnusableDoorFile> unusable;
  const DoorFiles files(bbsId);
  for (const std::string& name : {files.Packet, files.Ledger, files.Archive, files.Headers}) {
    SearchRec entry;
    // Every entry of that name without regard to case: the one a run
    // opens is among them.
    for (bool more = SearchFound(FindFirst(name, AttrAnyFile, entry), DoorDirectory); more;
         more = SearchFound(FindNext(entry), DoorDirectory)) {
      const std::string shown = ShownText(entry.Name.View());
      if (entry.Link) {
        unusable.push_back({shown, "is a symbolic link", true});
        break;
      }
      if (std::string what = NotAFileBecause(entry); !what.empty()) {
        unusable.push_back({shown, "is " + what});
        break;
      }
    }
  }
  return unusable;
}

void RefuseUnusableDoorFiles(const std::vector<UnusableDoorFile>& unusable) {
  if (unusable.empty()) return;
  for (const UnusableDoorFile& f : unusable)
    Complain(f.Link ? f.Name + " is a symbolic link; vxpack does not follow it. Nothing was done: put the file "
                      "itself in its place, or remove the link, and run vxpack again."
                    : f.Name + " " + f.What + "; vxpack does not use it. Nothing was done: move it out of the "
                      "way and run vxpack again.");
  throw ProgramHalt{ExitDoorFileRefused};
}

std::vector<std::string> ArchiverTemporaries(const std::string& bbsId) {
  const std::string prefix = DoorFiles(bbsId).ArchiverTemporaryPrefix;
  std::vector<std::string> found;
  SearchRec entry;
  for (bool more = SearchFound(FindFirst(prefix + "*", AttrAnyFile, entry), DoorDirectory); more;
       more = SearchFound(FindNext(entry), DoorDirectory)) {
    const std::string name = entry.Name.Str();
    const bool regular = !entry.Link && (entry.Attr & AttrArchive) != 0 && (entry.Attr & AttrDirectory) == 0;
    if (regular && IsTemporaryName(name, prefix)) found.push_back(name);
  }
  return found;
}

bool ArchiverTemporaryLeft(const std::string& bbsId) { return !ArchiverTemporaries(bbsId).empty(); }

void RemoveArchiverTemporaries(const std::string& bbsId, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (const int rc = EraseFile(name); rc != 0)
      Complain("warning: " + name + ", a copy of " + DoorFiles(bbsId).Archive + " that the archiver left when it was cut off, "
               "could not be deleted (" + DosErrorInWords(rc) + ").");
}
