#include "util/Files.h"

#include "platform/DirSearch.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"

bool FileExists(const ShortString<255>& path) {
  // A path that ends in a separator names no entry the search could find.
  if (!path.Empty() && path[path.Length() - 1] == '\\') {
    LastDosError = DosFileNotFound;
    return false;
  }
  SearchRec rec;
  FindFirst(path.View(), AttrAnyFile, rec);
  return LastDosError == 0;
}

int EraseFile(std::string_view path) {
  ShortString<79> target(path);
  return Machine().Delete(target.Str());
}
