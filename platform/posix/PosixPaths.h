#pragma once
// DOS paths on a POSIX file system.  '\' and '/' both separate components;
// a leading one makes the path absolute, else it is taken from the current
// directory.  Each component is matched to an existing directory entry
// without regard to case, the entry of exactly that name first.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "common/DirectoryNames.h"

// What a run has learned of the entries its paths name: for a directory
// (as a host path) and a name as the caller wrote it, the entry found and
// its kind.  Only entries that were found are kept, so a name that did not
// exist is always looked for again.  Beside them, the names of each
// directory a name had to be looked for in without regard to case, read
// once.  Whoever meets a remembered entry missing (an open or a deletion
// answering "no such file") forgets it all and resolves again; so does a
// program run, which may change anything.
class PathMemory {
 public:
  struct Entry {
    std::string Name;        // as it stands in the directory
    bool Regular = false;    // opening it gives a regular file
    bool Directory = false;  // a directory, or a link to one
  };
  const Entry* Find(std::string_view dir, std::string_view name) const {
    if (HandedOut.Is({dir, name})) return &HandedOut.Found;
    if (LastDirectory != nullptr && SamePlace{}(LastDirectory->first, Place{dir, name})) return &LastDirectory->second;
    return FindRemembered(dir, name);
  }
  void Remember(std::string_view dir, std::string_view name, Entry entry);
  void Forget(std::string_view dir, std::string_view name);
  // The regular file `name` of `dir` that a search handed out, which the
  // caller goes on to open, look at and delete: remembered in place of the
  // one handed out before, so that what is remembered does not grow with
  // the entries handed out.  An empty name forgets that one and no more.
  void HandOut(std::string_view dir, std::string_view name);
  void Clear() {
    ++Changes;
    Entries.clear();
    LastDirectory = nullptr;
    HandedOut.Held = false;
    Names.Clear();
  }
  bool Empty() const { return Entries.empty() && !HandedOut.Held; }
  // A count that grows with every change to what is remembered, the names
  // of the directories read among it: a path resolved again while it stays
  // the same is resolved from the same knowledge.
  std::uint64_t Version() const { return Changes + Names.Version(); }
  // The names of the directories read, kept as this process changes them.
  DirectoryNames& Listed() { return Names; }

 private:
  // Where an entry was found: the directory and the name as written.  The
  // entries are looked up by views of the two, so that a lookup makes no
  // string.
  struct Place {
    std::string_view Dir, Name;
  };
  struct Key {
    std::string Dir, Name;
  };
  struct PlaceHash {
    using is_transparent = void;
    std::size_t operator()(Place p) const;
    std::size_t operator()(const Key& k) const { return (*this)(Place{k.Dir, k.Name}); }
  };
  struct SamePlace {
    using is_transparent = void;
    static Place Of(const Key& k) { return {k.Dir, k.Name}; }
    static Place Of(Place p) { return p; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return Of(a).Dir == Of(b).Dir && Of(a).Name == Of(b).Name;
    }
  };
  using Map = std::unordered_map<Key, Entry, PlaceHash, SamePlace>;
  // Find, in the entries apart from the two looked at first.
  const Entry* FindRemembered(std::string_view dir, std::string_view name) const;
  // The file handed out last, kept apart from the others: its place
  // changes at every hand-out, and is looked at first.  While it is held,
  // what the others may still say of its place is not looked at; that
  // goes when the file is forgotten or the next one handed out.
  struct HandedOutFile {
    bool Held = false;
    std::string Dir, Name;
    Entry Found;
    bool Is(Place p) const { return p.Name == Name && p.Dir == Dir && Held; }
  };
  DirectoryNames Names;
  Map Entries;
  std::uint64_t Changes = 0;
  // The directory found last, looked at before the others: the paths of a
  // run mostly go through one.  It is an entry of Entries, and goes when
  // that entry goes.
  mutable const Map::value_type* LastDirectory = nullptr;
  HandedOutFile HandedOut;
  // The room of the entry forgotten last, which the next one remembered
  // takes: a batch's close looks at each reply taken, then deletes it, in
  // turn.
  Map::node_type Spare;
};

// A DOS path resolved to a host path.
struct ResolvedPath {
  std::string Host;
  // The last component was found as a regular file: under exactly its name
  // and not through a link, or remembered as one, which spares the caller
  // looking at it again.
  bool LastIsPlainFile = false;
  // Some component came from the memory, or from the names of a directory
  // read before, rather than from the directory itself, so a "no such
  // file" may only mean that the memory is out of date.
  bool Remembered = false;
  // The host path's last entry was looked at (lstat) by this resolution,
  // and LastStat is what that told (st_mode 0: there is none).
  bool LastLooked = false;
  struct stat LastStat {};
  // The last component is missing by the names of its directory read
  // before: no look was made at it.
  bool LastKnownAbsent = false;
  // How the caller wrote the last component: a view of the DOS path
  // resolved, empty when it has none.
  std::string_view LastName;
  // Where the last component lives: the start of the host path, or the
  // current directory.
  std::size_t LastDirectoryLength = 0;
  std::string_view LastDirectory() const {
    if (LastName.empty()) return {};
    return LastDirectoryLength == 0 ? std::string_view(".") : std::string_view(Host).substr(0, LastDirectoryLength);
  }
  // Room for the paths of the entries looked at on the way, kept with the
  // rest for the next resolution.
  std::string Looked;
};

// Whether the last component may be taken from the memory; a file about
// to be created is looked for again, so that it never gets a name that has
// gone in the meantime.
enum class LastComponent { MayRemember, LookAgain };

// What lstat tells of the host path's last entry, taken from the
// resolution's own look when it made one: 0, or the errno.
int LookAtLast(const ResolvedPath& r, struct stat* st);

// Resolves every component of a DOS path to an existing entry.  The last
// one is kept as written when no entry matches it, so that a file can be
// created under the name the caller gave.  Answers 0 with *out set, 3
// when a directory on the way does not exist or is not a directory, or the
// code of a failure to read the names of a directory a component had to
// be looked for in without regard to case.  With a memory, remembered
// entries are taken from it and new ones put in.
int ResolveDosPath(std::string_view dosPath, ResolvedPath* out, PathMemory* memory = nullptr,
                   LastComponent last = LastComponent::MayRemember);
// The same, for a caller that needs only the host path.
int ResolveDosPath(std::string_view dosPath, std::string* host, PathMemory* memory = nullptr);

inline bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }
