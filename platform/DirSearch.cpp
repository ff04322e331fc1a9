#include "platform/DirSearch.h"

#include "platform/DosErrors.h"

std::uint16_t LastDosError = 0;

namespace {

// Hands out the next entry of the listing that is still there, or sets the
// end-of-listing code or that of the failure to look at an entry.
std::uint16_t HandOutNext(SearchRec& rec) {
  while (rec.Listing != nullptr && rec.NextIndex < rec.Listing->Size()) {
    DirEntry e;
    const int code = Machine().Lookup(rec.Directory, std::string(rec.Listing->Name(rec.NextIndex++)), rec.AttrMask, &e);
    if (code == DosFileNotFound) continue;
    if (code != 0) return LastDosError = static_cast<std::uint16_t>(code);
    rec.Name = e.Name;
    rec.Attr = e.Attr;
    rec.Time = e.DosTime;
    rec.Size = e.Size;
    rec.Link = e.Link;
    return LastDosError = 0;
  }
  // All of it handed out: its memory goes back now rather than with the
  // record, which may live on through work that needs memory of its own.
  rec.Listing.reset();
  rec.NextIndex = 0;
  return LastDosError = DosNoMoreFiles;
}

}  // namespace

std::uint16_t FindFirst(std::string_view path, std::uint8_t attrMask, SearchRec& rec) {
  ShortString<79> pattern(path);
  const std::string text = pattern.Str();
  rec.Listing.reset();  // before the new one is made, so that two are never held
  rec.NextIndex = 0;
  rec.AttrMask = attrMask;
  rec.Directory = text.substr(0, text.find_last_of("\\/") + 1);
  auto listing = std::make_shared<DirListing>();
  int code = Machine().Search(text, attrMask, listing.get());
  if (code != 0) return LastDosError = static_cast<std::uint16_t>(code);
  rec.Listing = std::move(listing);
  return HandOutNext(rec);
}

std::uint16_t FindNext(SearchRec& rec) { return HandOutNext(rec); }
