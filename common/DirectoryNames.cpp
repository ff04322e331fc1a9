#include "common/DirectoryNames.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "common/IgnoringCase.h"

namespace {

// One spelling for each directory: "VXPOST/", "./VXPOST" and "VXPOST" are
// the same one.
std::string Key(const std::string& dir) {
  std::string key = dir;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  while (key.size() > 2 && key.compare(0, 2, "./") == 0) key.erase(0, 2);
  return key.empty() ? "." : key;
}

// A directory that is not there, or was removed while it was read, holds
// no name: that is an answer, not a failure.
int ListingFailure(int err) { return err == ENOENT || err == ENOTDIR ? 0 : err; }

}  // namespace

DirectoryNames::Listing* DirectoryNames::Known(const std::string& dir) {
  auto it = Listings.find(Key(dir));
  return it == Listings.end() ? nullptr : &it->second;
}

int DirectoryNames::IgnoringCase(const std::string& dir, std::string_view name, std::vector<std::string>* matches) {
  matches->clear();
  Listing* listing = Known(dir);
  if (listing == nullptr) {
    // A directory that could not be read whole is not kept: it is tried
    // again at the next lookup, as a failure may pass.
    Listing read;
    DIR* d = ::opendir(dir.c_str());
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
    listing = &(Listings[Key(dir)] = std::move(read));
  }
  for (const std::string& entry : listing->Names)
    if (SameIgnoringCase(entry, name)) matches->push_back(entry);
  std::sort(matches->begin(), matches->end());
  return 0;
}

bool DirectoryNames::Holds(const std::string& dir, std::string_view name) {
  const Listing* listing = Known(dir);
  return listing != nullptr && std::any_of(listing->Names.begin(), listing->Names.end(),
                                           [&](const std::string& entry) { return SameIgnoringCase(entry, name); });
}

const std::vector<std::string>* DirectoryNames::Kept(const std::string& dir) {
  const Listing* listing = Known(dir);
  return listing == nullptr ? nullptr : &listing->Names;
}

void DirectoryNames::Added(const std::string& dir, std::string_view name) {
  Listing* listing = Known(dir);
  if (listing == nullptr) return;
  if (std::find(listing->Names.begin(), listing->Names.end(), name) == listing->Names.end())
    listing->Names.emplace_back(name);
}

void DirectoryNames::Removed(const std::string& dir, std::string_view name) {
  if (Listing* listing = Known(dir)) std::erase(listing->Names, name);
}
