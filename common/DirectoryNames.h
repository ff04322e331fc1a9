#pragma once
// Looking names up in a directory the way DOS does, without regard to the
// case of ASCII letters, for the programs that run on a file system where
// case matters.  Each directory is read once, at the first lookup in it,
// and its names kept: one listing serves every name looked for there.
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

class DirectoryNames {
 public:
  // The names of the entries of `dir` that are `name` but for case, sorted
  // by their bytes, into *matches.  Answers 0, or the errno of a failure to
  // read the directory, with no names: a name in a directory that could
  // not be read is not known to be absent, and must not pass for it.  A
  // directory that does not exist holds none.  Each caller picks among
  // several as its own rule says: the first, or none at all.
  int IgnoringCase(std::string_view dir, std::string_view name, std::vector<std::string>* matches);

  // Whether `dir` has been read and holds no entry of `name` in any case:
  // the name is then known to be absent without a look.
  bool KnownAbsent(std::string_view dir, std::string_view name);

  // All the names of `dir` when it has been read, else null.
  const std::vector<std::string>* Kept(std::string_view dir);

  // What this process itself made or removed in a directory it has read,
  // so that the names kept stay as the directory now is.
  void Added(std::string_view dir, std::string_view name);
  void Removed(std::string_view dir, std::string_view name);

  // Forgets every directory read: something else may have changed them.
  void Clear() {
    Listings.clear();
    ++Changes;
  }

  // A count that grows with every change to the names kept (a directory
  // read, a name added or removed, all forgotten): an answer worked out
  // from them holds while it stays the same.
  std::uint64_t Version() const { return Changes; }

 private:
  struct Listing {
    std::string Dir;  // in its one spelling
    std::vector<std::string> Names;
    // The name found absent last, as it was asked for: a run asks for a
    // file it has not made again and again.
    std::string Absent;
  };
  Listing* Known(std::string_view dir);
  // A run reads few directories, so they are looked for one by one; a
  // list, so that the names handed out by Kept stay where they are.
  std::list<Listing> Listings;
  std::uint64_t Changes = 0;
};
