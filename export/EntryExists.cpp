#include "export/EntryExists.h"

#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "util/Files.h"

bool SearchFound() {
  if (LastDosError == 0) return true;
  if (LastDosError != DosFileNotFound && LastDosError != DosPathNotFound && LastDosError != DosNoMoreFiles)
    RaiseRunTimeError(LastDosError);
  return false;
}

bool EntryExists(const std::string& path) {
  (void)FileExists(ShortString<255>(path));
  return SearchFound();
}

bool LookUpEntry(const std::string& path, SearchRec& rec) {
  FindFirst(path, AttrAnyFile, rec);
  return SearchFound();
}
