#pragma once
// DOS directory search: find first / find next over one listing taken by
// find first, so that deleting entries during the walk is safe.
#include <cstdint>
#include <string_view>
#include <vector>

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
  // The listing find first took, and the next entry to hand out.
  std::vector<DirEntry> Listing;
  std::size_t NextIndex = 0;
};

// path: at most its first 79 characters are used.
void FindFirst(std::string_view path, std::uint8_t attrMask, SearchRec& rec);
void FindNext(SearchRec& rec);
