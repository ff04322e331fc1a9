#include "platform/testing/FakePlatform.h"

#include <algorithm>
#include <cstring>

#include "common/IgnoringCase.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/posix/Wildcard.h"

FakePlatform::FakePlatform() {
  for (int i = 0; i < 4000; i += 2) {
    Screen[i] = OtherScreen[i] = 0x20;
    Screen[i + 1] = OtherScreen[i + 1] = 0x07;
  }
  Clock = DateTime{1994, 3, 5, 14, 7, 9, 50};
  Directories.insert("");
}

std::string FakePlatform::Key(const std::string& path) {
  std::string k = path;
  for (char& c : k) {
    if (c == '/') c = '\\';
    c = FoldCase(c);
  }
  while (!k.empty() && k.front() == '\\') k.erase(k.begin());
  return k;
}

static std::string ParentOf(const std::string& key) {
  auto slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

void FakePlatform::AddDirectory(const std::string& path) {
  std::string k = Key(path);
  while (!k.empty()) {
    Directories.insert(k);
    k = ParentOf(k);
  }
}

void FakePlatform::MakeDirectoryReadOnly(const std::string& path) {
  AddDirectory(path);
  ReadOnlyDirectories.insert(Key(path));
}

void FakePlatform::AddFile(const std::string& path, const std::string& bytes, std::uint8_t attr) {
  std::string k = Key(path);
  AddDirectory(ParentOf(k));
  auto f = std::make_shared<FakeFile>();
  auto slash = path.find_last_of("\\/");
  f->Name = slash == std::string::npos ? path : path.substr(slash + 1);
  f->Data.assign(bytes.begin(), bytes.end());
  f->Attr = attr;
  f->Stamp = NextStamp++;
  f->Changed = ++Changes;
  Files[k] = std::move(f);
}

void FakePlatform::AddLink(const std::string& path, const std::string& target) {
  AddFile(path, "");
  FakeFile& f = *Files[Key(path)];
  f.Link = true;
  f.Target = target;
}

void FakePlatform::SetModified(const std::string& path, std::uint64_t ns) {
  auto it = Files.find(Key(path));
  if (it == Files.end()) return;
  it->second->Changed = ns;
  Changes = std::max(Changes, ns);
}

bool FakePlatform::HasFile(const std::string& path) const { return Files.count(Key(path)) != 0; }

std::string FakePlatform::FileBytes(const std::string& path) const {
  auto it = Files.find(Key(path));
  if (it == Files.end()) return {};
  return std::string(it->second->Data.begin(), it->second->Data.end());
}

std::vector<std::string> FakePlatform::FileNames() const {
  std::vector<std::string> names;
  for (const auto& [k, f] : Files) names.push_back(k);
  return names;
}

FakePlatform::OpenFile* FakePlatform::HandleOf(FileHandle h) {
  auto it = Handles.find(h);
  return it == Handles.end() ? nullptr : &it->second;
}

const FakePlatform::FakeFile* FakePlatform::Target(const FakeFile& link) const {
  auto it = Files.find(Key(link.Target));
  return it == Files.end() || it->second->Link ? nullptr : it->second.get();
}

int FakePlatform::Open(const std::string& path, FileAccess access, FileHandle* handle) {
  std::string k = Key(path);
  if (Directories.count(k)) return DosAccessDenied;
  if (!Directories.count(ParentOf(k))) return DosPathNotFound;
  auto it = Files.find(k);
  // A link is never followed, nor is a new file made in its place.
  if (it != Files.end() && it->second->Link) return DosAccessDenied;
  if (access == FileAccess::CreateNew && it != Files.end()) return DosAccessDenied;
  if (access == FileAccess::CreateTruncate || access == FileAccess::CreateNew) {
    if (it != Files.end() && (it->second->Attr & AttrReadOnly)) return DosAccessDenied;
    if (it == Files.end()) {
      if (ReadOnlyDirectories.count(ParentOf(k))) return DosAccessDenied;
      auto slash = path.find_last_of("\\/");
      auto f = std::make_shared<FakeFile>();
      f->Name = slash == std::string::npos ? path : path.substr(slash + 1);
      f->Stamp = NextStamp++;
      it = Files.emplace(k, std::move(f)).first;
    }
    it->second->Data.clear();
    it->second->Changed = ++Changes;
  } else {
    if (it == Files.end()) return DosFileNotFound;
    if (access == FileAccess::ReadWrite && (it->second->Attr & AttrReadOnly)) return DosAccessDenied;
  }
  *handle = NextHandle++;
  Handles[*handle] = OpenFile{it->second, 0, access != FileAccess::Read, true, it->second->Data.size()};
  return 0;
}

int FakePlatform::Read(FileHandle h, void* buffer, std::size_t n, std::size_t* got) {
  OpenFile* o = HandleOf(h);
  if (o == nullptr) return DosInvalidHandle;
  const auto& data = o->File->Data;
  std::size_t pos = std::min<std::uint64_t>(o->Pos, data.size());
  std::size_t take = std::min(n, data.size() - pos);
  if (take) std::memcpy(buffer, data.data() + pos, take);
  o->Pos = pos + take;
  *got = take;
  return 0;
}

int FakePlatform::Write(FileHandle h, const void* data, std::size_t n) {
  OpenFile* o = HandleOf(h);
  if (o == nullptr) return DosInvalidHandle;
  if (!o->Writable) return DosAccessDenied;
  o->SizeKnown = false;
  o->File->Changed = ++Changes;
  auto& bytes = o->File->Data;
  if (bytes.size() < o->Pos + n) bytes.resize(o->Pos + n);
  if (n) std::memcpy(bytes.data() + o->Pos, data, n);
  o->Pos += n;
  return 0;
}

int FakePlatform::Seek(FileHandle h, std::uint64_t offset) {
  OpenFile* o = HandleOf(h);
  if (o == nullptr) return DosInvalidHandle;
  o->Pos = offset;
  return 0;
}

int FakePlatform::Size(FileHandle h, std::uint64_t* size) {
  OpenFile* o = HandleOf(h);
  if (o == nullptr) return DosInvalidHandle;
  *size = o->SizeKnown ? o->SizeAtOpen : o->File->Data.size();
  return 0;
}

int FakePlatform::Truncate(FileHandle h, std::uint64_t size) {
  OpenFile* o = HandleOf(h);
  if (o == nullptr) return DosInvalidHandle;
  if (!o->Writable) return DosAccessDenied;
  o->SizeKnown = false;
  o->File->Data.resize(size);
  o->File->Changed = ++Changes;
  return 0;
}

int FakePlatform::Sync(FileHandle h) { return Handles.count(h) ? 0 : DosInvalidHandle; }

int FakePlatform::Close(FileHandle h) { return Handles.erase(h) ? 0 : DosInvalidHandle; }

int FakePlatform::CheckCanCreate(const std::string& path) {
  const std::string parent = ParentOf(Key(path));
  if (!Directories.count(parent)) return DosPathNotFound;
  return ReadOnlyDirectories.count(parent) ? DosAccessDenied : 0;
}

int FakePlatform::Delete(const std::string& path) {
  std::string k = Key(path);
  if (Directories.count(k)) return DosAccessDenied;
  auto it = Files.find(k);
  if (it == Files.end()) return Directories.count(ParentOf(k)) ? DosFileNotFound : DosPathNotFound;
  if (ReadOnlyDirectories.count(ParentOf(k))) return DosAccessDenied;
  Files.erase(it);
  return 0;
}

FileIdentity FakePlatform::IdentityOfFile(const FakeFile& f) const {
  // A link's size is that of the path it holds, as lstat answers it.
  if (f.Link) return FileIdentity{EntryKind::Link, f.Target.size(), f.Stamp, f.Changed};
  return FileIdentity{EntryKind::Regular, f.Data.size(), f.Stamp, f.Changed};
}

int FakePlatform::IdentityOf(FileHandle h, FileIdentity* identity) {
  OpenFile* o = HandleOf(h);
  if (o == nullptr) return DosInvalidHandle;
  *identity = IdentityOfFile(*o->File);
  return 0;
}

int FakePlatform::IdentityAt(const std::string& path, FileIdentity* identity) {
  std::string k = Key(path);
  if (Directories.count(k)) {
    *identity = FileIdentity{EntryKind::Other, 0, 0, 0};
    return 0;
  }
  auto it = Files.find(k);
  if (it == Files.end()) return Directories.count(ParentOf(k)) ? DosFileNotFound : DosPathNotFound;
  *identity = IdentityOfFile(*it->second);
  return 0;
}

namespace {

// Whether the attribute mask lets an entry with these attributes through.
bool MaskLetsThrough(std::uint8_t attr, std::uint8_t attrMask) {
  const std::uint8_t special = attr & (AttrHidden | AttrSystem | AttrDirectory | AttrVolumeLabel);
  return (special & attrMask) == special;
}

}  // namespace

// An entry as a search describes it: a link by what it points to, a
// dangling one as an empty plain file.
DirEntry FakePlatform::EntryOf(const FakeFile& f) const {
  if (!f.Link) return DirEntry{f.Name, f.Attr, 0, f.Data.size(), false};
  const FakeFile* to = Target(f);
  return DirEntry{f.Name, to != nullptr ? to->Attr : std::uint8_t{AttrArchive}, 0,
                  to != nullptr ? to->Data.size() : 0, true};
}

int FakePlatform::Search(const std::string& pattern, std::uint8_t attrMask, DirListing* found) {
  found->Clear();
  std::string k = Key(pattern);
  std::string dir = ParentOf(k);
  std::string mask = k.substr(dir.empty() ? 0 : dir.size() + 1);
  if (!Directories.count(dir)) return DosPathNotFound;
  // Oldest modification first, then by name, byte by byte.
  for (const auto& [key, f] : Files) {
    if (ParentOf(key) != dir || !WildcardMatch(mask, f->Name) || !MaskLetsThrough(EntryOf(*f).Attr, attrMask))
      continue;
    found->Add(f->Name, static_cast<std::int64_t>(f->Changed));
  }
  if (attrMask & AttrDirectory)
    for (const std::string& d : Directories)
      if (!d.empty() && ParentOf(d) == dir) {
        std::string name = d.substr(dir.empty() ? 0 : dir.size() + 1);
        if (WildcardMatch(mask, name)) found->Add(name, 0);
      }
  found->Sort();
  if (found->Empty()) return HasWildcards(mask) ? DosNoMoreFiles : DosFileNotFound;
  return 0;
}

int FakePlatform::Lookup(const std::string& directory, const std::string& name, std::uint8_t attrMask,
                         DirEntry* entry) {
  const std::string k = Key(directory + name);
  if (const auto f = Files.find(k); f != Files.end()) {
    const DirEntry e = EntryOf(*f->second);
    if (!MaskLetsThrough(e.Attr, attrMask)) return DosFileNotFound;
    *entry = e;
    return 0;
  }
  if (!k.empty() && Directories.count(k) && (attrMask & AttrDirectory)) {
    *entry = DirEntry{name, AttrDirectory, 0, 0};
    return 0;
  }
  return DosFileNotFound;
}

std::optional<std::string> FakePlatform::Environment(const std::string& name) {
  auto it = Env.find(name);
  if (it == Env.end()) return std::nullopt;
  return it->second;
}

int FakePlatform::RunProgram(const std::string& path, const std::string& tail) {
  Runs.push_back({path, tail});
  Events.push_back("run " + path);
  if (OnRun) return OnRun(path, tail);
  return path.empty() ? DosFileNotFound : 0;
}

int FakePlatform::WriteConsole(const char* data, std::size_t n) {
  if (ConsoleFailure) return ConsoleFailure;
  ConsoleOut.append(data, n);
  return 0;
}

int FakePlatform::LockCurrentDirectory(std::uint32_t waitMs) {
  Events.push_back("lock directory, wait " + std::to_string(waitMs) + " ms");
  if (LockFailure != 0) return LockFailure;
  if (LockHeld) return DosOk;
  if (LockHeldElsewhere) return DosLockViolation;
  LockHeld = true;
  return DosOk;
}

bool FakePlatform::TakeBreak() {
  bool b = BreakPending;
  BreakPending = false;
  return b;
}

void FakePlatform::Exit(int code) { throw ProgramHalt{code}; }

std::uint8_t* FakePlatform::VideoMemory(std::uint16_t segment) {
  bool shown = (Mode == 7) ? segment == 0xB000 : segment == 0xB800;
  return shown ? Screen : OtherScreen;
}

void FakePlatform::SetCursorType(std::uint8_t startLine, std::uint8_t endLine) {
  Events.push_back("cursor " + std::to_string(startLine) + " " + std::to_string(endLine));
}

std::uint32_t FakePlatform::TickCount() {
  std::uint32_t t = Ticks;
  Ticks = t + TicksPerRead;
  return t;
}

std::optional<KeyStroke> FakePlatform::KeyWaiting() {
  if (OnKeyWaiting) OnKeyWaiting();
  if (Keys.empty()) return std::nullopt;
  return Keys.front();
}

KeyStroke FakePlatform::ReadKey() {
  if (Keys.empty()) return KeyStroke{};  // a real keyboard would wait here
  KeyStroke k = Keys.front();
  Keys.pop_front();
  ++KeysRead;
  return k;
}

void FakePlatform::ToneOn(std::uint16_t hz) {
  if (hz > 18) Events.push_back("tone " + std::to_string(hz));
}
