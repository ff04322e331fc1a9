#include "export/packet/ArchiveCheck.h"

#include <unzip.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "common/IgnoringCase.h"
#include "export/packet/HeaderSections.h"
#include "platform/DosErrors.h"
#include "platform/Platform.h"
#include "platform/RunTimeError.h"

namespace {

constexpr std::size_t ChunkSize = 65536;

// One file opened for minizip through the platform, read through a buffer:
// minizip reads the central directory a byte or a field at a time, which
// the buffer serves from one read at an offset.  The platform has no
// "tell", so the position is kept here, and a seek only moves it.
struct SeamStream {
  static constexpr std::size_t BufferSize = 16384;
  FileHandle Handle = -1;
  std::uint64_t Position = 0;
  int Error = 0;
  std::vector<unsigned char> Buffer;
  std::uint64_t BufferStart = 0;  // the file offset of Buffer[0]
  std::size_t BufferLength = 0;   // bytes in Buffer
  std::optional<std::uint64_t> Size;
};

voidpf ZCALLBACK SeamOpen(voidpf, const void* filename, int mode) {
  if (filename == nullptr) return nullptr;
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  FileHandle handle = -1;
  if (Machine().Open(static_cast<const char*>(filename), FileAccess::Read, &handle) != 0) return nullptr;
  auto* s = new SeamStream;
  s->Handle = handle;
  return s;
}

// Reads at the offset into dst; false when the platform failed.
bool ReadAtOffset(SeamStream* s, std::uint64_t offset, void* dst, std::size_t n, std::size_t* got) {
  if (int rc = Machine().ReadAt(s->Handle, offset, dst, n, got); rc != 0) {
    s->Error = rc;
    return false;
  }
  return true;
}

// Where the buffer is filled from for `wanted` bytes at the position: the
// position itself, but earlier when the reads walk backwards (minizip
// looks for the archive's end records a kilobyte at a time from the end
// of the file back) or when the file ends within the buffer's length, so
// that one read serves the steps to come.
std::uint64_t BufferStartFor(const SeamStream& s, std::size_t wanted) {
  constexpr std::uint64_t length = SeamStream::BufferSize;
  std::uint64_t start = s.Position;
  if (s.BufferLength > 0 && s.Position < s.BufferStart) {
    const std::uint64_t end = s.Position + wanted;
    start = end > length ? end - length : 0;
  }
  if (s.Size && start + length > *s.Size) start = *s.Size > length ? *s.Size - length : 0;
  return std::min(start, s.Position);
}

uLong ZCALLBACK SeamRead(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* s = static_cast<SeamStream*>(stream);
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    if (s->Position >= s->BufferStart && s->Position < s->BufferStart + s->BufferLength) {
      const std::size_t at = static_cast<std::size_t>(s->Position - s->BufferStart);
      const std::size_t take = std::min<std::size_t>(size - done, s->BufferLength - at);
      std::memcpy(out + done, s->Buffer.data() + at, take);
      done += take;
      s->Position += take;
      continue;
    }
    std::size_t got = 0;
    if (size - done >= SeamStream::BufferSize) {
      // A large read goes straight to the caller.
      if (!ReadAtOffset(s, s->Position, out + done, size - done, &got)) return 0;
      done += got;
      s->Position += got;
      break;
    }
    s->Buffer.resize(SeamStream::BufferSize);
    const std::uint64_t start = BufferStartFor(*s, size - done);
    if (!ReadAtOffset(s, start, s->Buffer.data(), s->Buffer.size(), &got)) return 0;
    s->BufferStart = start;
    s->BufferLength = got;
    // The file ends before the position.
    if (s->Position >= start + got) break;
  }
  return static_cast<uLong>(done);
}

uLong ZCALLBACK SeamWrite(voidpf, voidpf stream, const void*, uLong) {
  static_cast<SeamStream*>(stream)->Error = DosAccessDenied;
  return 0;
}

ZPOS64_T ZCALLBACK SeamTell(voidpf, voidpf stream) { return static_cast<SeamStream*>(stream)->Position; }

long ZCALLBACK SeamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<SeamStream*>(stream);
  std::uint64_t target = offset;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
    target = s->Position + offset;
  } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
    if (!s->Size) {
      std::uint64_t size = 0;
      if (int rc = Machine().Size(s->Handle, &size); rc != 0) {
        s->Error = rc;
        return -1;
      }
      s->Size = size;
    }
    target = *s->Size + offset;
  } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
    return -1;
  }
  s->Position = target;
  return 0;
}

int ZCALLBACK SeamClose(voidpf, voidpf stream) {
  auto* s = static_cast<SeamStream*>(stream);
  int rc = Machine().Close(s->Handle);
  delete s;
  return rc == 0 ? 0 : EOF;
}

int ZCALLBACK SeamError(voidpf, voidpf stream) { return static_cast<SeamStream*>(stream)->Error; }

zlib_filefunc64_def SeamFileFunctions() {
  zlib_filefunc64_def f{};
  f.zopen64_file = SeamOpen;
  f.zread_file = SeamRead;
  f.zwrite_file = SeamWrite;
  f.ztell64_file = SeamTell;
  f.zseek64_file = SeamSeek;
  f.zclose_file = SeamClose;
  f.zerror_file = SeamError;
  f.opaque = nullptr;
  return f;
}

// The last component of a DOS or POSIX path.
std::string NameOf(const std::string& path) {
  auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// How an entry compares with the packet file.
enum class Comparison { Same, Differs, Damaged, PacketUnreadable };

// Unpacks the current entry whole and compares it, a piece at a time, with
// the packet file of `size` bytes.  minizip works out the CRC-32 of what it
// unpacks and compares it with the one the entry declares on closing, so
// an entry that holds the packet's bytes under its own CRC-32 holds the
// packet whole.  Where the bytes differ the entry is still unpacked to its
// end: one whose CRC-32 then fails is damaged, one whose CRC-32 holds is
// another file.  *error is the platform's code when the packet could not
// be read.  `readBytes`, when given, is handed the packet's bytes as they are
// read, while they are the same.
Comparison CompareCurrentEntry(unzFile zip, FileHandle packet, std::uint64_t size, int* error,
                               const PacketBytesRead* readBytes) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return Comparison::Damaged;
  // Not filled first: a piece of each is written before it is read.
  const auto unpacked = std::make_unique_for_overwrite<unsigned char[]>(ChunkSize);
  const auto mine = std::make_unique_for_overwrite<unsigned char[]>(ChunkSize);
  std::uint64_t at = 0;
  bool same = true;
  int got = 0;
  while ((got = unzReadCurrentFile(zip, unpacked.get(), static_cast<unsigned>(ChunkSize))) > 0) {
    if (same) {
      std::size_t read = 0;
      if (int rc = Machine().ReadAt(packet, at, mine.get(), static_cast<std::size_t>(got), &read); rc != 0) {
        *error = rc;
        unzCloseCurrentFile(zip);
        return Comparison::PacketUnreadable;
      }
      same = read == static_cast<std::size_t>(got) && std::memcmp(unpacked.get(), mine.get(), read) == 0;
      if (same && readBytes != nullptr) (*readBytes)(size, mine.get(), read);
    }
    at += static_cast<std::uint64_t>(got);
  }
  const int closed = unzCloseCurrentFile(zip);
  if (got < 0 || (closed != UNZ_OK && closed != UNZ_CRCERROR)) return Comparison::Damaged;
  if (closed == UNZ_CRCERROR) return same && at == size ? Comparison::Differs : Comparison::Damaged;
  return same && at == size ? Comparison::Same : Comparison::Differs;
}

ArchiveCheckResult Verdict(ArchiveVerdict v, std::string reason) { return ArchiveCheckResult{v, std::move(reason)}; }

// The packet file, open for the comparison; closed when it goes.
struct OpenPacket {
  FileHandle Handle = -1;
  bool IsOpen = false;
  std::uint64_t Size = 0;
  ~OpenPacket() {
    if (IsOpen) (void)Machine().Close(Handle);
  }
};

ArchiveCheckResult PacketUnreadable(const std::string& packetPath, int code) {
  return Verdict(ArchiveVerdict::PacketUnreadable, packetPath + " cannot be read (" + DosErrorInWords(code) + ")");
}

}  // namespace

ArchiveCheckResult CheckArchiveHolds(const std::string& archivePath, const std::string& packetPath,
                                     const std::string& headersPath, const PacketBytesRead& packetRead) {
  // Each file the archive must hold, under its entry name.
  struct Member {
    std::string Path, EntryName;
    OpenPacket File;
    int Matches = 0;
  };
  std::deque<Member> members;
  auto add = [&](const std::string& path, std::string entryName) {
    Member& m = members.emplace_back();
    m.Path = path;
    m.EntryName = std::move(entryName);
  };
  add(packetPath, NameOf(packetPath));
  if (!headersPath.empty()) add(headersPath, std::string(HeadersEntryName));
  for (Member& m : members) {
    if (int rc = Machine().Open(m.Path, FileAccess::Read, &m.File.Handle); rc != 0) return PacketUnreadable(m.Path, rc);
    m.File.IsOpen = true;
    if (int rc = Machine().Size(m.File.Handle, &m.File.Size); rc != 0) return PacketUnreadable(m.Path, rc);
  }

  // Tell a missing archive from one that is there but no zip archive.
  FileHandle probe = -1;
  if (Machine().Open(archivePath, FileAccess::Read, &probe) != 0)
    return Verdict(ArchiveVerdict::NoArchive, "the archiver made no " + archivePath);
  (void)Machine().Close(probe);

  zlib_filefunc64_def files = SeamFileFunctions();
  unzFile zip = unzOpen2_64(archivePath.c_str(), &files);
  if (zip == nullptr) return Verdict(ArchiveVerdict::NotAnArchive, archivePath + " is not a readable zip archive");

  const ArchiveCheckResult unreadable =
      Verdict(ArchiveVerdict::NotAnArchive, archivePath + " is not a readable zip archive");
  std::optional<ArchiveCheckResult> failure;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) failure = unreadable;
  for (int step = global.number_entry == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(zip); !failure;
       step = unzGoToNextFile(zip)) {
    if (step == UNZ_END_OF_LIST_OF_FILE) break;
    unz_file_info64 info{};
    std::array<char, 256> name{};
    if (step != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, name.data(), name.size() - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
      failure = unreadable;
      break;
    }
    const auto member = std::find_if(members.begin(), members.end(),
                                     [&](const Member& m) { return SameIgnoringCase(name.data(), m.EntryName); });
    if (member == members.end()) continue;
    ++member->Matches;
    const std::string entry = "the entry " + std::string(name.data()) + " in " + archivePath;
    // The declared size must be the file's, and the data must unpack to
    // the file's bytes under the CRC-32 the entry declares.
    if (info.uncompressed_size != member->File.Size) {
      failure = Verdict(ArchiveVerdict::Differs, entry + " differs from " + member->Path);
      break;
    }
    int error = 0;
    // The packet's bytes are handed over from its first entry alone: any
    // other entry of its name holds the same bytes or fails the check.
    const bool handOver = packetRead && member == members.begin() && member->Matches == 1;
    switch (CompareCurrentEntry(zip, member->File.Handle, member->File.Size, &error, handOver ? &packetRead : nullptr)) {
      case Comparison::Same: break;
      case Comparison::Differs:
        failure = Verdict(ArchiveVerdict::Differs, entry + " differs from " + member->Path);
        break;
      case Comparison::Damaged:
        failure = Verdict(ArchiveVerdict::EntryUnreadable, entry + " cannot be unpacked");
        break;
      case Comparison::PacketUnreadable: failure = PacketUnreadable(member->Path, error); break;
    }
  }
  unzClose(zip);
  if (failure) return *failure;
  for (const Member& m : members)
    if (m.Matches == 0) return Verdict(ArchiveVerdict::NoEntry, archivePath + " has no entry " + m.EntryName);
  return ArchiveCheckResult{ArchiveVerdict::Holds, {}};
}
