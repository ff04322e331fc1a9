#pragma once
// Looking names up in a directory the way DOS does, without regard to the
// case of ASCII letters, for the programs that run on a file system where
// case matters.  Each directory is read once, at the first lookup in it,
// and its names kept: one listing serves every name looked for there.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class DirectoryNames {
 public:
  // The names of the entries of `dir` that are `name` but for case, sorted
  // by their bytes, into *matches.  Answers 0, or the errno of a failure to
  // read the directory, with no names: a name in a directory that could
  // not be read is not known to be absent, and must not pass for it.  A
  // directory that does not exist holds none.  Each caller picks among
  // several as its own rule says: the first, or none at all.
  int IgnoringCase(const std::string& dir, std::string_view name, std::vector<std::string>* matches);

  // Whether `dir`, read before, holds `name` in any case.
  bool Holds(const std::string& dir, std::string_view name);

  // All the names of `dir` when it has been read, else null.
  const std::vector<std::string>* Kept(const std::string& dir);

  // What this process itself made or removed in a directory it has read,
  // so that the names kept stay as the directory now is.
  void Added(const std::string& dir, std::string_view name);
  void Removed(const std::string& dir, std::string_view name);

  // Forgets every directory read: something else may have changed them.
  void Clear() { Listings.clear(); }

 private:
  struct Listing {
    std::vector<std::string> Names;
  };
  Listing* Known(const std::string& dir);
  std::unordered_map<std::string, Listing> Listings;
};
