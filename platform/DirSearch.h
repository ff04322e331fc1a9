#pragma once
// DOS directory search: find first / find next over one listing taken by
// find first, so that deleting entries during the walk is safe.  Each
// entry is looked at again as it is handed out: one that has gone since
// is passed over.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/DirListing.h"
#include "platform/Platform.h"
#include "platform/ShortString.h"

// 0 when the last search or program run succeeded, else its DOS error code.
extern std::uint16_t LastDosError;

struct SearchRec {
  ShortString<255> Name;
  std::uint8_t Attr = 0;
  std::uint32_t Time = 0;
  std::uint64_t Size = 0;
  bool Link = false;  // a symbolic link, described by what it points to
  // The listing find first took, where its names are, and the next entry
  // to hand out.  Copies of the record share the listing, so that keeping
  // a copy of each entry taken costs nothing like a listing each; each
  // copy walks on by itself.
  std::shared_ptr<const DirListing> Listing;
  std::string Directory;
  std::uint8_t AttrMask = 0;
  std::size_t NextIndex = 0;
};

// path: at most its first 79 characters are used.  Answers the code it
// leaves in LastDosError, so that a caller decides on the answer it got.
std::uint16_t FindFirst(std::string_view path, std::uint8_t attrMask, SearchRec& rec);
// Sets LastDosError to 18 at the end of the listing, or to the code of a
// failure to look at the next entry, and answers it.
std::uint16_t FindNext(SearchRec& rec);
