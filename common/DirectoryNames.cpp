#include "common/DirectoryNames.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "common/IgnoringCase.h"

namespace {

// One spelling for each directory: "VXPOST/", "./VXPOST" and "VXPOST" are
// the same one.
std::string_view Key(std::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  while (dir.size() > 2 && dir.starts_with("./")) dir.remove_prefix(2);
  return dir.empty() ? "." : dir;
}

bool AnySameIgnoringCase(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& entry) { return SameIgnoringCase(entry, name); });
}

// A directory that is not there, or was removed while it was read, holds
// no name: that is an answer, not a failure.
int ListingFailure(int err) { return err == ENOENT || err == ENOTDIR ? 0 : err; }

}  // namespace

DirectoryNames::Listing* DirectoryNames::Known(std::string_view dir) {
  const std::string_view key = Key(dir);
  auto it = std::find_if(Listings.begin(), Listings.end(), [&](const Listing& l) { return l.Dir == key; });
  return it == Listings.end() ? nullptr : &*it;
}

int DirectoryNames::IgnoringCase(std::string_view dir, std::string_view name, std::vector<std::string>* matches) {
  matches->clear();
  Listing* listing = Known(dir);
  if (listing == nullptr) {
    // A directory that could not be read whole is not kept: it is tried
    // again at the next lookup, as a failure may pass.
    Listing read{std::string(Key(dir)), {}, {}};
    DIR* d = ::opendir(std::string(dir).c_str());
    if (d == nullptr) return ListingFailure(errno);
    int failure = 0;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(d);
      if (e == nullptr) {
        failure = errno;
        break;
      }
      read.Names.emplace_back(e->d_name);
    }
    ::closedir(d);
    if (failure != 0) return ListingFailure(failure);
    listing = &Listings.emplace_back(std::move(read));
    ++Changes;
  }
  for (const std::string& entry : listing->Names)
    if (SameIgnoringCase(entry, name)) matches->push_back(entry);
  std::sort(matches->begin(), matches->end());
  return 0;
}

bool DirectoryNames::KnownAbsent(std::string_view dir, std::string_view name) {
  Listing* listing = Known(dir);
  if (listing == nullptr) return false;
  if (!listing->Absent.empty() && listing->Absent == name) return true;
  if (AnySameIgnoringCase(listing->Names, name)) return false;
  listing->Absent = name;
  return true;
}

const std::vector<std::string>* DirectoryNames::Kept(std::string_view dir) {
  const Listing* listing = Known(dir);
  return listing == nullptr ? nullptr : &listing->Names;
}

void DirectoryNames::Added(std::string_view dir, std::string_view name) {
  Listing* listing = Known(dir);
  if (listing == nullptr) return;
  ++Changes;
  listing->Absent.clear();
  if (std::find(listing->Names.begin(), listing->Names.end(), name) == listing->Names.end())
    listing->Names.emplace_back(name);
}

void DirectoryNames::Removed(std::string_view dir, std::string_view name) {
  if (Listing* listing = Known(dir)) {
    ++Changes;
    std::erase(listing->Names, name);
  }
}
