// Directory search of the Linux platform: one listing of the directory,
// the entries that match the pattern and the attribute mask, oldest first.
#include <algorithm>
#include <cstdint>
#include <cerrno>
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
std::uint8_t DosAttributes(const std::string& name, const struct stat& st) {
  std::uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= AttrDirectory;
  if (S_ISREG(st.st_mode)) attr |= AttrArchive;
  if (!(st.st_mode & S_IWUSR)) attr |= AttrReadOnly;
  if (!name.empty() && name.front() == '.') attr |= AttrHidden;
  return attr;
}

// Packed DOS date (high word) and time (low word), local time, held to the
// years DOS can write: 1980 to 2107.
std::uint32_t DosTimeOf(std::time_t t) {
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr || local.tm_year + 1900 < 1980) return (1u << 5 | 1u) << 16;
  if (local.tm_year + 1900 > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  auto date = static_cast<std::uint32_t>((local.tm_year + 1900 - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  auto time = static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | second / 2);
  return date << 16 | time;
}

// Where an entry of the listing goes in the order handed out: its
// modification time, and its place in the listing as read.  The listing is
// sorted through these and then put in order in place, so that a large
// directory is held once, not twice over.
struct SortKey {
  std::int64_t ModifiedNs;
  std::uint32_t Index;
};

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Moves the entries so that place i holds the one keys[i] names, each
// cycle of the permutation in turn.
void PutInOrder(std::vector<DirEntry>& entries, std::vector<SortKey>& keys) {
  constexpr std::uint32_t Placed = UINT32_MAX;
  for (std::uint32_t start = 0; start < keys.size(); ++start) {
    if (keys[start].Index == Placed) continue;
    DirEntry first = std::move(entries[start]);
    std::uint32_t at = start;
    for (;;) {
      const std::uint32_t from = keys[at].Index;
      keys[at].Index = Placed;
      if (from == start) {
        entries[at] = std::move(first);
        break;
      }
      entries[at] = std::move(entries[from]);
      at = from;
    }
  }
}

// What Describe answers for an entry it does not hand out.
constexpr int NotHandedOut = -1;

// The entry `name` of the directory `prefix` (which ends in '/') as the
// search hands it out: DosOk, NotHandedOut when it is gone or the mask
// keeps it out, or the code of a failure to look at it.  A link is marked
// as one and described by what it points to; a dangling one is a plain
// file.
int Describe(const std::string& prefix, std::string name, std::uint8_t attrMask, DirEntry* out, timespec* modified) {
  struct stat st;
  const std::string path = prefix + name;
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
  std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  *out = DirEntry{std::move(name), attr, DosTimeOf(st.st_mtim.tv_sec), size, link};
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

}  // namespace

int PosixPlatform::Search(const std::string& pattern, std::uint8_t attrMask, std::vector<DirEntry>* found) {
  found->clear();
  std::size_t cut = pattern.find_last_of("\\/");
  std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  std::string dir = ".";
  if (cut != std::string::npos) {
    if (int rc = ResolveDosPath(std::string_view(pattern).substr(0, cut + 1), &dir, &Dos->Paths)) return rc;
  }
  // Only a directory that is not there is "path not found"; a failure to
  // look at it is no answer about what it holds.
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? DosPathNotFound
                                                                 : DosCodeFromErrno(errno, IoKind::Other);
  if (!S_ISDIR(st.st_mode)) return DosPathNotFound;
  if (mask.empty()) return DosPathNotFound;

  const std::string prefix = dir.back() == '/' ? dir : dir + '/';
  // A name without wildcards is looked up rather than searched for (the
  // export asks for its packet file once a reply): the entry of exactly
  // that name, when the mask lets it through, is the one found, as it is
  // the one a file of that name opens.  Only without one does the listing
  // look for the name in another case.
  if (!HasWildcards(mask) && mask != "." && mask != "..") {
    DirEntry exact;
    timespec modified;
    const int rc = Describe(prefix, mask, attrMask, &exact, &modified);
    if (rc == DosOk) found->push_back(std::move(exact));
    if (rc != NotHandedOut) return rc;
  }

  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? DosPathNotFound : DosCodeFromErrno(errno, IoKind::Other);
  // The names are counted first, so that the listing is made in one piece
  // rather than grown, which would hold it one and a half times over.
  std::size_t count = 0;
  int failure = DosOk;
  while (const dirent* e = NextEntry(d, &failure)) count += WildcardMatch(mask, e->d_name) ? 1 : 0;
  // Opened anew rather than rewound: a rewind that fails says nothing, and
  // the listing would come out empty.
  ::closedir(d);
  d = ::opendir(dir.c_str());
  if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? DosPathNotFound : DosCodeFromErrno(errno, IoKind::Other);
  std::vector<SortKey> keys;
  keys.reserve(count);
  found->reserve(count);
  while (const dirent* e = failure == DosOk ? NextEntry(d, &failure) : nullptr) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !WildcardMatch(mask, name)) continue;
    DirEntry entry;
    timespec modified;
    const int rc = Describe(prefix, std::move(name), attrMask, &entry, &modified);
    if (rc == NotHandedOut) continue;
    if (rc != DosOk) {
      failure = rc;
      break;
    }
    keys.push_back(SortKey{Nanoseconds(modified), static_cast<std::uint32_t>(found->size())});
    found->push_back(std::move(entry));
  }
  ::closedir(d);
  if (failure != DosOk) {
    found->clear();
    return failure;
  }
  std::sort(keys.begin(), keys.end(), [found](const SortKey& a, const SortKey& b) {
    if (a.ModifiedNs != b.ModifiedNs) return a.ModifiedNs < b.ModifiedNs;
    return (*found)[a.Index].Name < (*found)[b.Index].Name;
  });
  PutInOrder(*found, keys);
  if (found->empty()) return HasWildcards(mask) ? DosNoMoreFiles : DosFileNotFound;
  return DosOk;
}
