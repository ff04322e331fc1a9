#include "export/door/ReplySources.h"

#include "platform/DirSearch.h"
#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/ShownText.h"
#include "util/Files.h"

std::string UnaddressableBecause(const ShortString<255>& name) {
  if (name.View().find('\\') != std::string_view::npos) return "its name has a \\ in it";
  if (SourceDirectory.size() + name.Length() > ShortString<79>::Capacity)
    return "its name is longer than " + std::to_string(ShortString<79>::Capacity - SourceDirectory.size()) +
           " characters";
  return {};
}

bool IsReplysOwnFailure(const RunTimeError& e, const std::string& source) {
  if (e.File != source) return false;
  return e.Code != DosTooManyOpenFiles && e.Code != DosNotEnoughMemory && e.Code != RtHeapOverflow;
}

std::string NotAFileBecause(const SearchRec& entry) {
  if ((entry.Attr & AttrDirectory) != 0) return "not a regular file (a directory)";
  if ((entry.Attr & AttrArchive) == 0) return "not a regular file (a FIFO or a device)";
  return {};
}

std::string WhyReplyFails(const RunTimeError& e, const SearchRec& entry) {
  if (!e.Reason.empty()) return e.Reason;
  if (std::string what = NotAFileBecause(entry); !what.empty()) return what;
  return CodeInWords(e.Code);
}

bool SearchFound(std::uint16_t answer, std::string_view directory) {
  if (answer == 0) return true;
  if (answer == DosFileNotFound || answer == DosPathNotFound || answer == DosNoMoreFiles) return false;
  const CodeLocation where = CodeLocation::From(std::source_location::current());
  if (directory == DoorDirectory)
    throw RunTimeError{answer, where, {}, "the door directory cannot be read (" + CodeInWords(answer) + ")"};
  throw RunTimeError{answer, where, std::string(directory)};
}

bool Exists(const std::string& path) {
  // A path that ends in a separator names no entry a search could find.
  if (path.empty() || path.back() == '\\') return false;
  SearchRec rec;
  const std::size_t cut = path.find_last_of("\\/");
  const std::string_view directory = cut == std::string::npos ? DoorDirectory : std::string_view(path).substr(0, cut);
  return SearchFound(FindFirst(path, AttrAnyFile, rec), directory);
}

std::string SourcePath(std::string_view name) {
  std::string path;
  MakeSourcePath(&path, name);
  return path;
}

void MakeSourcePath(std::string* path, std::string_view name) {
  path->reserve(SourceDirectory.size() + name.size());
  path->assign(SourceDirectory);
  *path += name;
}

std::string ShownSource(std::string_view name) { return std::string(SourceDirectoryName) + "/" + ShownText(name); }

EntrySkip SkipOf(const SearchRec& entry) {
  if (!UnaddressableBecause(entry.Name).empty()) return EntrySkip::Unaddressable;
  return entry.Link ? EntrySkip::Link : EntrySkip::None;
}
