#include "platform/DirSearch.h"

#include "platform/DosErrors.h"

std::uint16_t LastDosError = 0;

namespace {

// Hands out the next entry of the listing, or sets the end-of-listing code.
void HandOutNext(SearchRec& rec) {
  if (rec.NextIndex >= rec.Listing.size()) {
    LastDosError = DosNoMoreFiles;
    return;
  }
  const DirEntry& e = rec.Listing[rec.NextIndex++];
  rec.Name = e.Name;
  rec.Attr = e.Attr;
  rec.Time = e.DosTime;
  rec.Size = e.Size;
  rec.Link = e.Link;
  LastDosError = 0;
}

}  // namespace

void FindFirst(std::string_view path, std::uint8_t attrMask, SearchRec& rec) {
  ShortString<79> pattern(path);
  rec.Listing.clear();
  rec.NextIndex = 0;
  int code = Machine().Search(pattern.Str(), attrMask, &rec.Listing);
  if (code != 0) {
    rec.Listing.clear();
    LastDosError = static_cast<std::uint16_t>(code);
    return;
  }
  HandOutNext(rec);
}

void FindNext(SearchRec& rec) { HandOutNext(rec); }
