#pragma once
// Whether a reply archive really holds the reply message file, so that the
// message file, by then the only copy of the replies, may be deleted.  The
// archive is read through the platform's file operations.
#include <cstdint>
#include <string>

enum class ArchiveVerdict : std::uint8_t {
  Holds,             // an entry of the packet's name that unpacks to the packet
  PacketUnreadable,  // the message file itself cannot be read
  NoArchive,         // the archive cannot be opened
  NotAnArchive,      // no zip archive, or its directory cannot be read
  NoEntry,           // no entry of the packet's name
  Differs,           // the entry's size or CRC-32 is not the packet's
  EntryUnreadable,   // the entry's data cannot be unpacked whole
};

struct ArchiveCheckResult {
  ArchiveVerdict Verdict = ArchiveVerdict::NoArchive;
  // Why it does not hold the packet, as a short clause for a message
  // ("MYBBS.REP has no entry MYBBS.MSG"); empty when it does.
  std::string Reason;
};

struct FileDigest {
  std::uint64_t Size = 0;
  std::uint32_t Crc = 0;  // CRC-32 as zip archives keep it
};

// Size and CRC-32 of a file; answers 0 or the DOS error code.
int DigestFile(const std::string& path, FileDigest* digest);

// Holds when the archive is a readable zip archive in which every entry
// named like the packet (without regard to case; at least one) has the
// packet's size and CRC-32 and unpacks to data of that size and CRC-32.
ArchiveCheckResult CheckArchiveHolds(const std::string& archivePath, const std::string& packetPath);
