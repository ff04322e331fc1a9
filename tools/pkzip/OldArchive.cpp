#include "tools/pkzip/OldArchive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/pkzip/PkzipFailure.h"

namespace {

constexpr std::size_t PieceSize = std::size_t{1} << 16;
constexpr short Zip64ExtraTag = 0x0001;
constexpr uLong DataDescriptorFlag = 0x08;
constexpr std::uint64_t Zip64Threshold = 0xFFFFFFFFu;

// The writer puts the sizes in the local header and adds its own zip64
// field when the entry needs one, so an old one goes.
void DropZip64Field(std::vector<char>& extra) {
  int length = static_cast<int>(extra.size());
  if (length > 0 && zipRemoveExtraInfoBlock(extra.data(), &length, Zip64ExtraTag) == ZIP_OK)
    extra.resize(static_cast<std::size_t>(length));
}

}  // namespace

OldArchive::OldArchive(std::string what, const std::string& path) : What(std::move(what)) {
  // A link is not followed: its target is no archive of this directory's,
  // and copying its entries would pack a file from elsewhere.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw PkzipFailure{What, std::strerror(errno)};
  if (S_ISLNK(st.st_mode)) throw PkzipFailure{What, "a symbolic link, which pkzip does not follow"};
  if (!S_ISREG(st.st_mode)) throw PkzipFailure{What, "not a regular file"};
  if (::access(path.c_str(), W_OK) != 0) throw PkzipFailure{What, "the archive is read-only"};
  FileMode = st.st_mode & 07777;
  Zip = unzOpen64(path.c_str());
  if (Zip == nullptr) {
    if (::access(path.c_str(), R_OK) != 0) throw PkzipFailure{What, "cannot read the archive: " + std::string(std::strerror(errno))};
    throw PkzipFailure{What, "Not a zip archive"};
  }
}

OldArchive::~OldArchive() {
  if (Zip != nullptr) unzClose(Zip);
}

void OldArchive::Unreadable() const { throw PkzipFailure{What, "the archive is damaged and cannot be read"}; }

std::string OldArchive::Comment() const {
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(Zip, &global) != UNZ_OK || global.size_comment == 0) return {};
  std::string comment(global.size_comment, '\0');
  int got = unzGetGlobalComment(Zip, comment.data(), static_cast<uLong>(comment.size()));
  if (got < 0) return {};
  comment.resize(static_cast<std::size_t>(got));
  return comment;
}

void OldArchive::ForEachEntry(const std::function<void(const Entry&)>& visit) {
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(Zip, &global) != UNZ_OK) Unreadable();
  if (global.number_entry == 0) return;
  for (int step = unzGoToFirstFile(Zip); step != UNZ_END_OF_LIST_OF_FILE; step = unzGoToNextFile(Zip)) {
    if (step != UNZ_OK) Unreadable();
    Entry entry;
    if (unzGetCurrentFileInfo64(Zip, &entry.Info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) Unreadable();
    std::vector<char> name(entry.Info.size_filename + 1, '\0');
    entry.Extra.resize(entry.Info.size_file_extra);
    std::vector<char> comment(entry.Info.size_file_comment + 1, '\0');
    if (unzGetCurrentFileInfo64(Zip, &entry.Info, name.data(), static_cast<uLong>(name.size()), entry.Extra.data(),
                                static_cast<uLong>(entry.Extra.size()), comment.data(),
                                static_cast<uLong>(comment.size())) != UNZ_OK)
      Unreadable();
    entry.Name.assign(name.data(), entry.Info.size_filename);
    entry.Comment.assign(comment.data(), entry.Info.size_file_comment);
    visit(entry);
  }
}

bool OldArchive::CopyEntry(const Entry& entry, zipFile zip) {
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(Zip, &method, &level, 1) != UNZ_OK) Unreadable();
  struct Closer {
    unzFile Zip;
    ~Closer() { unzCloseCurrentFile(Zip); }
  } closer{Zip};
  std::vector<char> local(static_cast<std::size_t>(std::max(0, unzGetLocalExtrafield(Zip, nullptr, 0))));
  if (!local.empty() && unzGetLocalExtrafield(Zip, local.data(), static_cast<unsigned>(local.size())) < 0) Unreadable();
  std::vector<char> central = entry.Extra;
  DropZip64Field(local);
  DropZip64Field(central);

  const unz_file_info64& info = entry.Info;
  zip_fileinfo z{};
  z.dosDate = info.dosDate;
  z.internal_fa = info.internal_fa;
  z.external_fa = info.external_fa;
  const int zip64 = info.uncompressed_size >= Zip64Threshold || info.compressed_size >= Zip64Threshold ? 1 : 0;
  if (zipOpenNewFileInZip4_64(zip, entry.Name.c_str(), &z, local.empty() ? nullptr : local.data(),
                              static_cast<uInt>(local.size()), central.empty() ? nullptr : central.data(),
                              static_cast<uInt>(central.size()), entry.Comment.empty() ? nullptr : entry.Comment.c_str(),
                              method, level, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, info.version,
                              info.flag & ~DataDescriptorFlag, zip64) != ZIP_OK)
    return false;
  std::vector<char> piece(PieceSize);
  for (;;) {
    int got = unzReadCurrentFile(Zip, piece.data(), static_cast<unsigned>(piece.size()));
    if (got < 0) Unreadable();
    if (got == 0) break;
    if (zipWriteInFileInZip(zip, piece.data(), static_cast<unsigned>(got)) != ZIP_OK) return false;
  }
  return zipCloseFileInZipRaw64(zip, info.uncompressed_size, info.crc) == ZIP_OK;
}
