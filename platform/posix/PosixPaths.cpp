#include "platform/posix/PosixPaths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/DosErrors.h"
#include "platform/posix/ErrnoToDos.h"
#include "platform/posix/Wildcard.h"

namespace {

// Adds a component to a host path; an empty one becomes the component.
inline void Append(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

// The path of `name` in `dir`, made in *into, whose room is kept for the
// next.
const char* Join(std::string_view dir, std::string_view name, std::string* into) {
  into->assign(dir);
  Append(*into, name);
  return into->c_str();
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory the next component is looked for in: the first `length`
// bytes of the host path as built so far, the current one at first.
std::string_view DirectoryPart(const std::string& path, std::size_t length) {
  return length == 0 ? std::string_view(".") : std::string_view(path).substr(0, length);
}

// The entry of `dir` whose name equals `name` without regard to case, in
// *found: `name` itself when it exists, else the first such name in byte
// order; empty when there is none.  *exact is what lstat tells of the
// entry of exactly that name (st_mode 0 when there is none), which spares
// looking again.  The names of the directory come from `listed`, which
// reads it once.  Answers 0, or the code of a failure to read them.
int FindEntry(std::string_view dir, std::string_view name, struct stat* exact, DirectoryNames& listed,
              std::string* found, bool* knownAbsent, std::string* looked) {
  exact->st_mode = 0;
  found->clear();
  // A directory whose names the run has read answers for a name it does
  // not hold in any case without a look.
  *knownAbsent = listed.KnownAbsent(dir, name);
  if (*knownAbsent) return DosOk;
  if (::lstat(Join(dir, name, looked), exact) == 0) {
    *found = name;
    return DosOk;
  }
  exact->st_mode = 0;
  // Of several that differ only in case, the first by its bytes, so that
  // the choice is the same at every look.
  std::vector<std::string> matches;
  if (const int err = listed.IgnoringCase(dir, name, &matches)) return DosCodeFromErrno(err, IoKind::Other);
  if (!matches.empty()) *found = std::move(matches.front());
  return DosOk;
}

}  // namespace

// Hashed by the name and only the length of the directory: a run names few
// directories, so the names tell the entries apart, and hashing one string
// rather than two is a good part of a lookup's cost.
std::size_t PathMemory::PlaceHash::operator()(Place p) const {
  return std::hash<std::string_view>{}(p.Name) + p.Dir.size() * 0x9e3779b97f4a7c15u;
}

const PathMemory::Entry* PathMemory::FindRemembered(std::string_view dir, std::string_view name) const {
  if (Entries.empty()) return nullptr;
  auto it = Entries.find(Place{dir, name});
  if (it == Entries.end()) return nullptr;
  if (it->second.Directory) LastDirectory = &*it;
  return &it->second;
}

void PathMemory::Remember(std::string_view dir, std::string_view name, Entry entry) {
  ++Changes;
  if (HandedOut.Is({dir, name})) {
    HandedOut.Found = std::move(entry);
  } else if (!Spare.empty()) {
    // Put in as a new entry, or, when the place has one, given to it.
    Spare.key().Dir = dir;
    Spare.key().Name = name;
    Spare.mapped() = std::move(entry);
    auto placed = Entries.insert(std::move(Spare));
    if (!placed.inserted) {
      placed.position->second = std::move(placed.node.mapped());
      Spare = std::move(placed.node);
    }
  } else if (auto it = Entries.find(Place{dir, name}); it != Entries.end()) {
    it->second = std::move(entry);
  } else {
    Entries.emplace(Key{std::string(dir), std::string(name)}, std::move(entry));
  }
}

void PathMemory::Forget(std::string_view dir, std::string_view name) {
  ++Changes;
  if (HandedOut.Is({dir, name})) HandedOut.Held = false;
  if (Entries.empty()) return;
  if (auto it = Entries.find(Place{dir, name}); it != Entries.end()) {
    if (&*it == LastDirectory) LastDirectory = nullptr;
    Spare = Entries.extract(it);
  }
}

void PathMemory::HandOut(std::string_view dir, std::string_view name) {
  ++Changes;
  // Whatever was remembered of the file handed out before goes with it.
  if (!HandedOut.Name.empty()) Forget(HandedOut.Dir, HandedOut.Name);
  HandedOut.Held = false;
  HandedOut.Dir = dir;
  HandedOut.Name = name;
  if (name.empty()) return;
  HandedOut.Found.Name = name;
  HandedOut.Found.Regular = true;
  HandedOut.Found.Directory = false;
  HandedOut.Held = true;
}

int ResolveDosPath(std::string_view dosPath, ResolvedPath* out, PathMemory* memory, LastComponent lastUse) {
  *out = ResolvedPath{};
  std::optional<DirectoryNames> unkept;
  DirectoryNames& listed = memory != nullptr ? memory->Listed() : unkept.emplace();
  // The host path is built in place, a component at a time.
  std::string& path = out->Host;
  if (!dosPath.empty() && IsDosSeparator(dosPath.front())) path.push_back('/');
  std::size_t pos = 0;
  while (pos < dosPath.size()) {
    const std::size_t end = std::min({dosPath.find('\\', pos), dosPath.find('/', pos), dosPath.size()});
    std::string_view component = dosPath.substr(pos, end - pos);
    pos = end;
    while (pos < dosPath.size() && IsDosSeparator(dosPath[pos])) ++pos;
    if (component.empty()) continue;
    bool last = pos >= dosPath.size();
    const std::size_t dirLength = path.size();
    std::string_view dir = DirectoryPart(path, dirLength);
    const PathMemory::Entry* known = nullptr;
    if (memory != nullptr && !(last && lastUse == LastComponent::LookAgain)) known = memory->Find(dir, component);
    if (last) {
      out->LastDirectoryLength = dirLength;
      out->LastName = component;
    }
    if (known != nullptr && (last || known->Directory)) {
      out->Remembered = true;
      Append(path, known->Name);
      if (last) out->LastIsPlainFile = known->Regular;
      continue;
    }
    struct stat exact;
    std::string found;
    bool knownAbsent = false;
    if (int rc = FindEntry(dir, component, &exact, listed, &found, &knownAbsent, &out->Looked)) return rc;
    // A file about to be created takes the name of an entry of another
    // case only while that entry is there; one gone since the directory
    // was read has it read again, so that nothing is made beside a new one.
    struct stat st;
    if (last && lastUse == LastComponent::LookAgain && !found.empty() && exact.st_mode == 0 && memory != nullptr &&
        ::lstat(Join(dir, found, &out->Looked), &st) != 0) {
      memory->Clear();
      if (int rc = FindEntry(dir, component, &exact, listed, &found, &knownAbsent, &out->Looked)) return rc;
    }
    const mode_t mode = exact.st_mode;
    if (found.empty()) {
      if (!last) return DosPathNotFound;
      found = component;
    } else if (mode == 0 && memory != nullptr) {
      // Found under another case in the names the run read before: they
      // may be out of date just as a remembered entry may.
      out->Remembered = true;
    }
    Append(path, found);
    bool directory = S_ISDIR(mode);
    if (!last && !directory) {
      if (!IsDirectory(path)) return DosPathNotFound;
      directory = true;
    }
    if (last) {
      out->LastIsPlainFile = S_ISREG(mode);
      // The entry of exactly the name written was looked at: found, or not
      // there under any case.
      out->LastLooked = mode != 0 || found == component;
      out->LastStat = exact;
      out->LastKnownAbsent = knownAbsent;
    }
    // An entry seen under another case was found by listing the directory:
    // it exists, but its kind is not known without looking at it.
    if (memory != nullptr && (mode != 0 || directory))
      memory->Remember(DirectoryPart(path, dirLength), component, PathMemory::Entry{found, S_ISREG(mode), directory});
  }
  if (path.empty()) path.push_back('.');
  return DosOk;
}

int LookAtLast(const ResolvedPath& r, struct stat* st) {
  if (!r.LastLooked) return ::lstat(r.Host.c_str(), st) == 0 ? 0 : errno;
  if (r.LastStat.st_mode == 0) return ENOENT;
  *st = r.LastStat;
  return 0;
}

int ResolveDosPath(std::string_view dosPath, std::string* host, PathMemory* memory) {
  ResolvedPath r;
  int rc = ResolveDosPath(dosPath, &r, memory);
  if (rc == DosOk) *host = std::move(r.Host);
  return rc;
}
