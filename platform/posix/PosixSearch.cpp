// Directory search of the Linux platform: one listing of the directory,
// the names of the entries that match the pattern and the attribute mask,
// oldest first; and the look at one entry as it is handed out.
#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/DosErrors.h"
#include "platform/posix/ErrnoToDos.h"
#include "platform/posix/PosixDosState.h"
#include "platform/posix/PosixPaths.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/Wildcard.h"

namespace {

// The attribute bits a DOS directory entry of this name and kind would have.
std::uint8_t DosAttributes(std::string_view name, const struct stat& st) {
  std::uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= AttrDirectory;
  if (S_ISREG(st.st_mode)) attr |= AttrArchive;
  if (!(st.st_mode & S_IWUSR)) attr |= AttrReadOnly;
  if (!name.empty() && name.front() == '.') attr |= AttrHidden;
  return attr;
}

// Packed DOS date (high word) and time (low word), local time, held to the
// years DOS can write: 1980 to 2107.
std::uint32_t DosTimeOf(std::time_t t, LocalSecond& times) {
  const std::tm* local = times.Of(t);
  if (local == nullptr || local->tm_year + 1900 < 1980) return (1u << 5 | 1u) << 16;
  if (local->tm_year + 1900 > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  auto date =
      static_cast<std::uint32_t>((local->tm_year + 1900 - 1980) << 9 | (local->tm_mon + 1) << 5 | local->tm_mday);
  int second = local->tm_sec > 59 ? 59 : local->tm_sec;
  auto time = static_cast<std::uint32_t>(local->tm_hour << 11 | local->tm_min << 5 | second / 2);
  return date << 16 | time;
}

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// What Describe answers for an entry it does not hand out.
constexpr int NotHandedOut = -1;

// The paths of the entries of one directory: its prefix (which ends in
// '/') and a name, built in one buffer, so that looking at each entry
// makes no new string.
class EntryPaths {
 public:
  // `buffer` holds the prefix; it is where the paths are built.
  explicit EntryPaths(std::string& buffer) : Path(buffer), PrefixLength(buffer.size()) {}
  std::string_view Prefix() const { return std::string_view(Path).substr(0, PrefixLength); }
  const std::string& Of(std::string_view name) {
    Path.resize(PrefixLength);
    Path += name;
    return Path;
  }

 private:
  std::string& Path;
  std::size_t PrefixLength;
};

// The entry `name` of the directory of `paths` as the search hands it out:
// DosOk, NotHandedOut when it is gone or the mask keeps it out, or the
// code of a failure to look at it.  A link is marked as one and described
// by what it points to; a dangling one is a plain file.
int Describe(EntryPaths& paths, std::string_view name, std::uint8_t attrMask, LocalSecond& times, DirEntry* out,
             timespec* modified) {
  struct stat st;
  const std::string& path = paths.Of(name);
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? NotHandedOut : DosCodeFromErrno(errno, IoKind::Other);
  const bool link = S_ISLNK(st.st_mode);
  bool dangling = false;
  if (link) {
    struct stat target;
    dangling = ::stat(path.c_str(), &target) != 0;
    if (!dangling) st = target;
  }
  std::uint8_t attr = dangling ? (AttrArchive | (DosAttributes(name, st) & AttrHidden)) : DosAttributes(name, st);
  std::uint8_t special = attr & (AttrHidden | AttrSystem | AttrDirectory);
  if ((special & attrMask) != special) return NotHandedOut;
  out->Name.assign(name);
  out->Attr = attr;
  out->DosTime = DosTimeOf(st.st_mtim.tv_sec, times);
  out->Size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  out->Link = link;
  *modified = st.st_mtim;
  return DosOk;
}

// The next entry of the listing, nullptr at its end; a failed read is
// *failure, since what it left out would pass for "not there".
const dirent* NextEntry(DIR* d, int* failure) {
  errno = 0;
  const dirent* e = ::readdir(d);
  if (e == nullptr && errno != 0) *failure = DosCodeFromErrno(errno, IoKind::Read);
  return e;
}

// The host directory a DOS directory path (empty or ending in a
// separator) stands for, with a '/' at its end.
int HostDirectory(std::string_view directory, PathMemory* memory, std::string* prefix) {
  if (directory.empty()) prefix->assign(1, '.');
  else if (int rc = ResolveDosPath(directory, prefix, memory)) return rc;
  if (prefix->back() != '/') prefix->push_back('/');
  return DosOk;
}

}  // namespace

int PosixPlatform::Lookup(const std::string& directory, const std::string& name, std::uint8_t attrMask,
                          DirEntry* entry) {
  std::string& buffer = Dos->LookedAt;
  if (int rc = HostDirectory(directory, &Dos->Paths, &buffer)) return rc == DosPathNotFound ? DosFileNotFound : rc;
  EntryPaths paths(buffer);
  timespec modified;
  const int rc = Describe(paths, name, attrMask, Dos->EntryTimes, entry, &modified);
  // The regular file handed out is the one the caller goes on to open, look
  // at and delete: the run remembers what it is, so that none of those
  // looks for it again.  Only the last one is kept, so that what is
  // remembered does not grow with the entries handed out.
  if (rc == DosOk && !entry->Link && (entry->Attr & AttrArchive) != 0 && (entry->Attr & AttrDirectory) == 0) {
    const std::string_view dir = paths.Prefix();
    Dos->Paths.HandOut(dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir, name);
  } else {
    Dos->Paths.HandOut({}, {});
  }
  return rc == NotHandedOut ? DosFileNotFound : rc;
}

int PosixPlatform::Search(const std::string& pattern, std::uint8_t attrMask, DirListing* found) {
  found->Clear();
  std::size_t cut = pattern.find_last_of("\\/");
  std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  std::string prefix;
  const std::string_view directory =
      cut == std::string::npos ? std::string_view() : std::string_view(pattern).substr(0, cut + 1);
  if (int rc = HostDirectory(directory, &Dos->Paths, &prefix)) return rc;
  // Only a directory that is not there is "path not found"; a failure to
  // look at it is no answer about what it holds.  A name that a directory
  // the run has read does not hold in any case is not there.
  const bool exactName = !mask.empty() && !HasWildcards(mask) && mask != "." && mask != "..";
  if (exactName && Dos->Paths.Listed().KnownAbsent(prefix, mask))
    return DosFileNotFound;
  struct stat st;
  if (::stat(prefix.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? DosPathNotFound
                                                                 : DosCodeFromErrno(errno, IoKind::Other);
  if (!S_ISDIR(st.st_mode)) return DosPathNotFound;
  if (mask.empty()) return DosPathNotFound;

  // A name without wildcards is looked up rather than searched for: the
  // entry of exactly that name, when the mask lets it through, is the one
  // found, as it is the one a file of that name opens.  Only without one
  // are the names of another case looked for, in the directory's names as
  // the run has read them.
  std::string buffer = prefix;
  EntryPaths paths(buffer);
  if (exactName) {
    DirEntry exact;
    timespec modified;
    int rc = Describe(paths, mask, attrMask, Dos->EntryTimes, &exact, &modified);
    if (rc == DosOk) found->Add(exact.Name);
    if (rc != NotHandedOut) return rc;
    std::vector<std::string> names;
    if (const int err = Dos->Paths.Listed().IgnoringCase(prefix, mask, &names))
      return DosCodeFromErrno(err, IoKind::Other);
    for (const std::string& name : names) {
      rc = Describe(paths, name, attrMask, Dos->EntryTimes, &exact, &modified);
      if (rc == NotHandedOut) continue;
      if (rc != DosOk) {
        found->Clear();
        return rc;
      }
      found->Add(exact.Name, Nanoseconds(modified));
    }
    found->Sort();
    return found->Empty() ? DosFileNotFound : DosOk;
  }

  int failure = DosOk;
  auto take = [&](std::string_view name) {
    if (name == "." || name == ".." || !WildcardMatch(mask, name)) return;
    DirEntry entry;
    timespec modified;
    const int rc = Describe(paths, name, attrMask, Dos->EntryTimes, &entry, &modified);
    if (rc == DosOk) found->Add(entry.Name, Nanoseconds(modified));
    else if (rc != NotHandedOut) failure = rc;
  };
  // A directory whose names the run has read is searched in them; any
  // other is read once, the listing grown as it goes, and not kept (it
  // may be large, and its entries are handed out one by one).
  if (const std::vector<std::string>* names = Dos->Paths.Listed().Kept(prefix)) {
    for (const std::string& name : *names)
      if (failure == DosOk) take(name);
  } else {
    DIR* d = ::opendir(prefix.c_str());
    if (d == nullptr)
      return errno == ENOENT || errno == ENOTDIR ? DosPathNotFound : DosCodeFromErrno(errno, IoKind::Other);
    while (const dirent* e = failure == DosOk ? NextEntry(d, &failure) : nullptr) take(e->d_name);
    ::closedir(d);
  }
  if (failure != DosOk) {
    found->Clear();
    return failure;
  }
  found->Sort();
  if (found->Empty()) return HasWildcards(mask) ? DosNoMoreFiles : DosFileNotFound;
  return DosOk;
}
