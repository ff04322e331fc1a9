#pragma once
// Whether a reply archive really holds the reply message file, so that the
// message file, by then the only copy of the replies, may be deleted.  The
// archive is read through the platform's file operations.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum class ArchiveVerdict : std::uint8_t {
  Holds,             // an entry of the packet's name that unpacks to the packet
  PacketUnreadable,  // the message file itself cannot be read
  NoArchive,         // the archive cannot be opened
  NotAnArchive,      // no zip archive, or its directory cannot be read
  NoEntry,           // no entry of the packet's name
  Differs,           // the entry's size, bytes or CRC-32 are not the packet's
  EntryUnreadable,   // the entry's data cannot be unpacked whole
};

struct ArchiveCheckResult {
  ArchiveVerdict Verdict = ArchiveVerdict::NoArchive;
  // Why it does not hold the packet, as a short clause for a message
  // ("MYBBS.REP has no entry MYBBS.MSG"); empty when it does.
  std::string Reason;
};

// Holds when the archive is a readable zip archive in which every entry
// named like the packet (without regard to case; at least one) has the
// packet's size and unpacks, under the CRC-32 it declares, to the packet's
// bytes; and, when `headersPath` is given, the headers file the same way
// under the name HEADERS.DAT.  A file that cannot be read is
// PacketUnreadable.  `packetRead`, when given, is handed the packet's bytes
// in order, each once, with the packet's size, as they are read for the
// comparison, so that a caller that needs them too need not read the
// packet again; it has been handed them all only when the verdict is Holds.
using PacketBytesRead = std::function<void(std::uint64_t packetSize, const std::uint8_t* data, std::size_t n)>;
ArchiveCheckResult CheckArchiveHolds(const std::string& archivePath, const std::string& packetPath,
                                     const std::string& headersPath = {}, const PacketBytesRead& packetRead = {});
