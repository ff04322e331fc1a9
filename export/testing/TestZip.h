#pragma once
// Builds small zip archives in memory for tests: stored (not deflated)
// entries, with faults on request.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TestZipEntry {
  std::string Name;
  std::string Data;
  std::uint32_t CrcFlip;              // XORed into the CRC-32 the entry declares
  std::string StoredInstead;          // when set, stored in place of Data (same declared size and CRC)

  TestZipEntry(std::string name, std::string data, std::uint32_t crcFlip = 0, std::string storedInstead = {})
      : Name(std::move(name)), Data(std::move(data)), CrcFlip(crcFlip), StoredInstead(std::move(storedInstead)) {}
};

inline void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline std::uint32_t Crc32Of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string TestZip(const std::vector<TestZipEntry>& entries) {
  std::string out, central;
  for (const TestZipEntry& e : entries) {
    const std::uint32_t crc = Crc32Of(e.Data) ^ e.CrcFlip;
    const std::string& stored = e.StoredInstead.empty() ? e.Data : e.StoredInstead;
    const auto size = static_cast<std::uint32_t>(e.Data.size());
    const auto offset = static_cast<std::uint32_t>(out.size());
    PutLe(out, 0x04034b50, 4);
    PutLe(out, 20, 2);                 // version needed
    PutLe(out, 0, 2);                  // flags
    PutLe(out, 0, 2);                  // stored
    PutLe(out, 0, 2);                  // time
    PutLe(out, 0x21, 2);               // date: 1 January 1980
    PutLe(out, crc, 4);
    PutLe(out, static_cast<std::uint32_t>(stored.size()), 4);
    PutLe(out, size, 4);
    PutLe(out, static_cast<std::uint32_t>(e.Name.size()), 2);
    PutLe(out, 0, 2);
    out += e.Name;
    out += stored;

    PutLe(central, 0x02014b50, 4);
    PutLe(central, 20, 2);
    PutLe(central, 20, 2);
    PutLe(central, 0, 2);
    PutLe(central, 0, 2);
    PutLe(central, 0, 2);
    PutLe(central, 0x21, 2);
    PutLe(central, crc, 4);
    PutLe(central, static_cast<std::uint32_t>(stored.size()), 4);
    PutLe(central, size, 4);
    PutLe(central, static_cast<std::uint32_t>(e.Name.size()), 2);
    PutLe(central, 0, 2);              // extra
    PutLe(central, 0, 2);              // comment
    PutLe(central, 0, 2);              // disk
    PutLe(central, 0, 2);              // internal attributes
    PutLe(central, 0, 4);              // external attributes
    PutLe(central, offset, 4);
    central += e.Name;
  }
  const auto centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  PutLe(out, 0x06054b50, 4);
  PutLe(out, 0, 2);
  PutLe(out, 0, 2);
  PutLe(out, static_cast<std::uint32_t>(entries.size()), 2);
  PutLe(out, static_cast<std::uint32_t>(entries.size()), 2);
  PutLe(out, static_cast<std::uint32_t>(central.size()), 4);
  PutLe(out, centralOffset, 4);
  PutLe(out, 0, 2);
  return out;
}
