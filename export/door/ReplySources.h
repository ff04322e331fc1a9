#pragma once
// The replies in VXPOST as a run finds them: the search pattern, the DOS
// path of an entry, which entries are skipped, and the test whether a file
// is there.  The run and the listing of a run to come share them.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ShortString.h"

struct RunTimeError;
struct SearchRec;

constexpr std::string_view SourcePattern = "VXPOST\\*.MSG";
constexpr std::string_view SourceDirectory = "VXPOST\\";
constexpr std::string_view SourceDirectoryName = "VXPOST";

// The DOS path of the reply of this name in VXPOST.
std::string SourcePath(std::string_view name);
// The same, made in *path, whose room a caller of many keeps.
void MakeSourcePath(std::string* path, std::string_view name);

// A reply's name as the user is shown it, "VXPOST/NAME.MSG", whatever bytes
// the name holds.
std::string ShownSource(std::string_view name);

// Why the DOS path of a reply cannot carry this name (a DOS separator in
// it, or too long for the path); empty when it can.
std::string UnaddressableBecause(const ShortString<255>& name);

// Whether a run skips an entry without reading it, and why: a name no DOS
// path can carry, or a symbolic link, which is never followed (what it
// points to is no reply of this door).  The run and its plan decide by
// this alone.
enum class EntrySkip : std::uint8_t { None, Unaddressable, Link };
EntrySkip SkipOf(const SearchRec& entry);

// Whether a conversion's failure is the reply's own (its content, its kind,
// its permissions, its length): a failure on the source, but for the
// machine's own want of handles or memory.  A run leaves such a reply in
// VXPOST and goes on with the others.
bool IsReplysOwnFailure(const RunTimeError& e, const std::string& source);

// What the entry is, in words, when it is no regular file: "not a regular
// file (a directory)" or "not a regular file (a FIFO or a device)"; empty
// for a regular file.
std::string NotAFileBecause(const SearchRec& entry);

// Why a reply cannot be converted, in words, as the warning of a run and
// the listing say it: the error's own reason, or what the entry is, as the
// search found it, where that says more than the code.
std::string WhyReplyFails(const RunTimeError& e, const SearchRec& entry);

// The directory a search is in, as SearchFound names it: the door
// directory (the current one), or a directory in it such as VXPOST.
constexpr std::string_view DoorDirectory = {};

// True when a search's answer (FindFirst's or FindNext's) is that it found
// an entry; false when it is "file not found", "path not found" or "no
// more files"; any other answer ends the run through the run-time error
// path with that code, with a line that names `directory`, the directory
// searched, and the reason: what failed is the look into the directory,
// whatever name was looked for.
bool SearchFound(std::uint16_t answer, std::string_view directory);

// Whether the entry is there.  A search that fails for any other reason
// than a missing entry ends the run: what is decided on the answer (never
// to add to a waiting archive, above all) must not rest on a guess.
bool Exists(const std::string& path);
