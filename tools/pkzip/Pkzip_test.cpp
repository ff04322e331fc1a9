#include <sys/stat.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/testing/RunChild.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string Name, Data;
  unsigned long Crc = 0;  // as the central directory gives it
  int Method = -1;
  tm_unz Date{};
  unsigned long MadeBy = 0, ExternalAttr = 0;
};

// Reads every entry back through minizip, which also checks each CRC-32.
std::vector<Entry> ReadArchive(const std::string& path) {
  std::vector<Entry> entries;
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) {
    ADD_FAILURE() << "minizip cannot open " << path;
    return entries;
  }
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    char name[256] = {};
    EXPECT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    Entry entry{name, "", info.crc, static_cast<int>(info.compression_method), info.tmu_date, info.version,
                info.external_fa};
    EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
    char buffer[8192];
    for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) entry.Data.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "CRC-32 of " << name;
    entries.push_back(entry);
  }
  unzClose(zip);
  return entries;
}

unsigned long Crc32(const std::string& data) {
  return crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
}

// Bytes that do not compress, from a fixed seed.
std::string NoiseBytes(std::size_t n) {
  std::string bytes(n, '\0');
  std::uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}

struct PkzipTest : testing::Test {
  TempDir Dir;

  ChildOutcome Pkzip(std::vector<std::string> args, bool asNobody = false, long long sizeLimit = -1,
                     long long memoryLimit = -1) {
    args.insert(args.begin(), BuiltProgram("pkzip"));
    ChildRun run{args, Dir.Path, {}};
    run.AsNobody = asNobody;
    run.FileSizeLimit = sizeLimit;
    run.MemoryLimit = memoryLimit;
    return RunChild(run);
  }

  std::vector<std::string> Listing(const std::string& sub = "") {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(sub.empty() ? Dir.Path : Dir / sub)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(PkzipTest, PacksFilesUnderTheirNamesAsWrittenWithDataCrcAndTime) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "Line " + std::to_string(i) + " of the reply, with some words in it.\r\n";
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  binary += "\xE3\x1A\r\n";
  fs::create_directory(Dir / "sub");
  WriteFile(Dir / "mybbs.msg", text);
  WriteFile(Dir / "sub/Bytes.BIN", binary);
  WriteFile(Dir / "empty", "");
  std::tm local{};
  local.tm_year = 2021 - 1900, local.tm_mon = 2, local.tm_mday = 5, local.tm_hour = 14, local.tm_min = 30, local.tm_sec = 10;
  local.tm_isdst = -1;
  timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (Dir / "mybbs.msg").c_str(), times, 0), 0);

  ChildOutcome run = Pkzip({"MYBBS.REP", "MYBBS.MSG", "sub\\bytes.bin", "empty"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  std::vector<Entry> entries = ReadArchive(Dir / "MYBBS.REP");
  ASSERT_EQ(entries.size(), 3u);
  const std::pair<const char*, const std::string*> expected[] = {
      {"MYBBS.MSG", &text}, {"bytes.bin", &binary}, {"empty", nullptr}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].first);
    std::string data = expected[i].second != nullptr ? *expected[i].second : "";
    EXPECT_EQ(entries[i].Name, expected[i].first);
    EXPECT_EQ(entries[i].Data, data);
    EXPECT_EQ(entries[i].Crc, Crc32(data));
  }
  EXPECT_EQ(entries[0].Method, Z_DEFLATED);
  const tm_unz& date = entries[0].Date;
  EXPECT_EQ(std::vector<unsigned>({date.tm_year, date.tm_mon, date.tm_mday, date.tm_hour, date.tm_min, date.tm_sec}),
            std::vector<unsigned>({2021, 2, 5, 14, 30, 10}));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"MYBBS.REP", "empty", "mybbs.msg", "sub"}));
}

// "FILE=ENTRY" packs a file under another name: the headers file of a BBS
// ID goes in as HEADERS.DAT.
TEST_F(PkzipTest, PacksAFileUnderTheNameAfterTheEqualsSign) {
  WriteFile(Dir / "MYBBS.MSG", "messages");
  WriteFile(Dir / "MYBBS.HDR", "headers");
  ChildOutcome run = Pkzip({"MYBBS.REP", "MYBBS.MSG", "MYBBS.HDR=HEADERS.DAT"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::vector<Entry> entries = ReadArchive(Dir / "MYBBS.REP");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].Name, "HEADERS.DAT");
  EXPECT_EQ(entries[1].Data, "headers");
  // The file is named in the failure as written before the "=".
  for (const std::string bad : {"MYBBS.HDR=", "=HEADERS.DAT", "NONE.HDR=HEADERS.DAT"}) {
    ChildOutcome refused = Pkzip({"OTHER.REP", "MYBBS.MSG", bad});
    EXPECT_EQ(refused.Status, 1) << bad;
    EXPECT_EQ(refused.Err.rfind("pkzip: " + bad.substr(0, bad.find('=') == 0 ? bad.size() : bad.find('=')), 0), 0u)
        << refused.Err;
  }
  EXPECT_FALSE(fs::exists(Dir / "OTHER.REP"));
}

// Unpacked on Unix, an entry gets the permission bits stored with it, so
// they come from the file, but never with the world's write bit; a file
// its owner cannot write is read-only for DOS as well.  A kept entry keeps
// what it had.
TEST_F(PkzipTest, StoresEachFilesModeButNeverWorldWritable) {
  const std::pair<mode_t, unsigned long> cases[] = {
      {0640, 0100640}, {0666, 0100664}, {0777, 0100775}, {0444, 0100444}, {0600, 0100600}};
  std::vector<std::string> args = {"A.REP"};
  for (const auto& [mode, stored] : cases) {
    const std::string name = "m" + std::to_string(mode);
    WriteFile(Dir / name, "x");
    ASSERT_EQ(::chmod((Dir / name).c_str(), mode), 0);
    args.push_back(name);
  }
  ASSERT_EQ(Pkzip(args).Status, 0);
  WriteFile(Dir / "later", "y");
  ASSERT_EQ(Pkzip({"A.REP", "later"}).Status, 0);
  std::vector<Entry> entries = ReadArchive(Dir / "A.REP");
  ASSERT_EQ(entries.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(entries[i].Name);
    EXPECT_EQ(entries[i].MadeBy >> 8, 3u) << "made on Unix";
    EXPECT_EQ(entries[i].ExternalAttr >> 16, cases[i].second);
    EXPECT_EQ(entries[i].ExternalAttr & 0x01, (cases[i].first & 0200) ? 0u : 1u) << "DOS read-only bit";
  }
}

TEST_F(PkzipTest, ReplacesTheEntryOfTheSameNameInAnyCaseAndKeepsTheOthers) {
  WriteFile(Dir / "mybbs.msg", "first packet");
  WriteFile(Dir / "other.txt", "kept as it was");
  ASSERT_EQ(Pkzip({"A.REP", "mybbs.msg", "other.txt"}).Status, 0);
  WriteFile(Dir / "mybbs.msg", "second packet, longer than the first");
  ChildOutcome run = Pkzip({"a.rep", "MYBBS.MSG"});
  ASSERT_EQ(run.Status, 0) << run.Err;

  std::vector<Entry> entries = ReadArchive(Dir / "A.REP");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, "MYBBS.MSG");
  EXPECT_EQ(entries[0].Data, "second packet, longer than the first");
  EXPECT_EQ(entries[1].Name, "other.txt");
  EXPECT_EQ(entries[1].Data, "kept as it was");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"A.REP", "mybbs.msg", "other.txt"}));

  // A name given twice ends as one entry, the last one.
  WriteFile(Dir / "Other.TXT", "");
  fs::remove(Dir / "other.txt");
  ASSERT_EQ(Pkzip({"A.REP", "other.txt", "OTHER.TXT"}).Status, 0);
  entries = ReadArchive(Dir / "A.REP");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].Name, "OTHER.TXT");
}

TEST_F(PkzipTest, AddsANewEntryBehindTheKeptOnes) {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "kept line " + std::to_string(i) + "\r\n";
  WriteFile(Dir / "first.txt", text);
  WriteFile(Dir / "second.txt", "added later");
  ASSERT_EQ(Pkzip({"A.REP", "first.txt"}).Status, 0);
  ChildOutcome run = Pkzip({"A.REP", "second.txt"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::vector<Entry> entries = ReadArchive(Dir / "A.REP");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Data, text);
  EXPECT_EQ(entries[1].Name, "second.txt");
  EXPECT_EQ(entries[1].Data, "added later");
}

TEST_F(PkzipTest, AnArchiveNameWithoutExtensionGetsDotZip) {
  WriteFile(Dir / "x", "x");
  fs::create_directory(Dir / "dir.d");
  const std::pair<const char*, const char*> cases[] = {
      {"MYBBS", "MYBBS.ZIP"}, {"dir.d/ARC", "dir.d/ARC.ZIP"}, {"dir.d\\Two", "dir.d/Two.ZIP"}, {"keep.", "keep."}};
  for (const auto& [given, made] : cases) {
    SCOPED_TRACE(given);
    ChildOutcome run = Pkzip({given, "x"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadArchive(Dir / made).size(), 1u);
  }
}

TEST_F(PkzipTest, ListsTheEntriesOfAnArchive) {
  WriteFile(Dir / "MYBBS.MSG", std::string(1280, 'a'));
  WriteFile(Dir / "b.txt", "bee");
  ASSERT_EQ(Pkzip({"MYBBS", "MYBBS.MSG", "b.txt"}).Status, 0);
  ChildOutcome run = Pkzip({"-v", "mybbs"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = run.Out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(run.Out.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 3u) << run.Out;
  EXPECT_EQ(lines[0], "      Size      Packed  Method    Date        Time   CRC-32    Name");
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08lx", Crc32(std::string(1280, 'a')));
  EXPECT_EQ(lines[1].substr(0, 10), "      1280");
  EXPECT_NE(lines[1].find(std::string("Deflated")), std::string::npos);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 19), std::string(crc) + "  MYBBS.MSG") << lines[1];
  EXPECT_EQ(lines[2].substr(lines[2].size() - 5), "b.txt");
}

TEST_F(PkzipTest, AFailureLeavesTheOldArchiveUntouched) {
  WriteFile(Dir / "good.msg", "good");
  ASSERT_EQ(Pkzip({"A.REP", "good.msg"}).Status, 0);
  const std::string before = ReadFile(Dir / "A.REP");
  WriteFile(Dir / "BAD.REP", "this is no zip archive");
  WriteFile(Dir / "twice.msg", "");
  WriteFile(Dir / "TWICE.MSG", "");
  fs::create_directory(Dir / "folder");
  // Links are not followed: neither the archive's, which would be read
  // and replaced, nor a file's, which would be packed from elsewhere.
  fs::create_symlink("A.REP", Dir / "LINK.REP");
  fs::create_symlink("good.msg", Dir / "link.msg");
  const std::vector<std::string> files = Listing();

  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Err;
  };
  const Case cases[] = {
      {{"A.REP", "good.msg", "nosuch.msg"}, 1, "pkzip: nosuch.msg: no such file\n"},
      {{"A.REP", "folder"}, 1, "pkzip: folder: is a directory\n"},
      {{"A.REP", "Twice.Msg"}, 1, "pkzip: Twice.Msg: several files match without regard to case (TWICE.MSG, twice.msg)\n"},
      {{"BAD.REP", "good.msg"}, 1, "pkzip: BAD.REP: Not a zip archive\n"},
      {{"LINK.REP", "good.msg"}, 1, "pkzip: LINK.REP: a symbolic link, which pkzip does not follow\n"},
      {{"A.REP", "link.msg"}, 1, "pkzip: link.msg: a symbolic link, which pkzip does not follow\n"},
      {{"-v", "BAD.REP"}, 1, "pkzip: BAD.REP: Not a zip archive\n"},
      {{"-v", "NONE"}, 1, "pkzip: NONE.ZIP: no such archive\n"},
      {{"-ex", "A.REP", "good.msg"}, 2, "pkzip: option -ex not supported\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[1]);
    ChildOutcome run = Pkzip(c.Args);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_EQ(ReadFile(Dir / "A.REP"), before);
    EXPECT_EQ(ReadFile(Dir / "BAD.REP"), "this is no zip archive");
    EXPECT_TRUE(fs::is_symlink(Dir / "LINK.REP"));
    EXPECT_EQ(Listing(), files);
  }
}

TEST_F(PkzipTest, AnUnwritableDirectoryOrUnreadableFileIsAFailure) {
  fs::create_directory(Dir / "ro");
  WriteFile(Dir / "x.msg", "x");
  WriteFile(Dir / "secret.msg", "s");
  ::chmod((Dir / "x.msg").c_str(), 0644);
  ::chmod((Dir / "secret.msg").c_str(), 0);
  ASSERT_EQ(Pkzip({"ro/OLD.REP", "x.msg"}).Status, 0);
  const std::string before = ReadFile(Dir / "ro/OLD.REP");
  ::chmod((Dir / "ro").c_str(), 0555);
  ::chmod((Dir / "ro/OLD.REP").c_str(), 0666);

  ChildOutcome run = Pkzip({"ro/NEW.REP", "x.msg"}, true);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "pkzip: ro/NEW.REP: cannot create a file in ro: Permission denied\n");
  run = Pkzip({"ro/OLD.REP", "x.msg"}, true);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "pkzip: ro/OLD.REP: cannot create a file in ro: Permission denied\n");
  EXPECT_EQ(ReadFile(Dir / "ro/OLD.REP"), before);
  EXPECT_EQ(Listing("ro"), std::vector<std::string>{"OLD.REP"});

  run = Pkzip({"A.REP", "x.msg", "secret.msg"}, true);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "pkzip: secret.msg: Permission denied\n");
  EXPECT_FALSE(PathExists(Dir / "A.REP"));

  // A name of another case is looked for in its directory's names: where
  // they cannot be read, the file is not taken for missing.
  fs::create_directory(Dir / "shut");
  WriteFile(Dir / "shut/x.msg", "x");
  ::chmod((Dir / "shut").c_str(), 0311);
  run = Pkzip({"A.REP", "shut/X.MSG"}, true);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "pkzip: shut/X.MSG: its directory cannot be read: Permission denied\n");
  EXPECT_FALSE(PathExists(Dir / "A.REP"));
}

TEST_F(PkzipTest, AFullDiskLeavesTheOldArchiveAndNoTemporaryFile) {
  WriteFile(Dir / "small.msg", "small");
  ASSERT_EQ(Pkzip({"A.REP", "small.msg"}).Status, 0);
  const std::string before = ReadFile(Dir / "A.REP");
  WriteFile(Dir / "big.msg", NoiseBytes(1 << 20));
  const std::vector<std::string> files = Listing();

  ChildOutcome run = Pkzip({"A.REP", "big.msg"}, false, 64 * 1024);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err.rfind("pkzip: A.REP: cannot write the new archive: ", 0), 0u) << run.Err;
  EXPECT_EQ(ReadFile(Dir / "A.REP"), before);
  EXPECT_EQ(Listing(), files);
}

// A file, and the archive it goes into, pass through a piece at a time:
// a file four times the size of all the memory pkzip may have is packed,
// and added to an archive that already holds it.
TEST_F(PkzipTest, PacksAFileLargerThanItsMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' run-time needs far more address space than the limit";
#endif
  constexpr long long Limit = 32LL << 20;
  const fs::path big = Dir / "big.msg";
  { std::ofstream(big.string()); }
  fs::resize_file(big, 4 * Limit);  // a sparse file of zeros
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ChildOutcome out = Pkzip({"A.REP", "big.msg"}, false, -1, Limit);
    ASSERT_EQ(out.Status, 0) << out.Err;
  }
  unzFile zip = unzOpen64((Dir / "A.REP").c_str());
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(unzGoToFirstFile(zip), UNZ_OK);
  unz_file_info64 info;
  ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
  EXPECT_EQ(info.uncompressed_size, static_cast<ZPOS64_T>(4 * Limit));
  const std::string zeros(1 << 16, '\0');
  uLong crc = crc32(0, nullptr, 0);
  for (long long at = 0; at < 4 * Limit; at += static_cast<long long>(zeros.size()))
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
  EXPECT_EQ(info.crc, crc);
  EXPECT_EQ(unzGoToNextFile(zip), UNZ_END_OF_LIST_OF_FILE);
  unzClose(zip);
}

TEST_F(PkzipTest, CommandLine) {
  WriteFile(Dir / "x", "x");
  ChildOutcome run = Pkzip({"-a", "A.REP", "x"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadArchive(Dir / "A.REP").size(), 1u);
  for (const char* help : {"-h", "--help"}) {
    run = Pkzip({help});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.rfind("usage: pkzip [-a] archive[.ZIP] file...", 0), 0u) << run.Out;
  }
  const std::pair<std::vector<std::string>, const char*> usageErrors[] = {
      {{}, "pkzip: no archive named\n"},
      {{"A.REP"}, "pkzip: no files to add\n"},
      {{"-v", "A.REP", "x"}, "pkzip: -v takes the archive only\n"},
  };
  for (const auto& [args, first] : usageErrors) {
    run = Pkzip(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err.rfind(first, 0), 0u) << run.Err;
  }
}

}  // namespace
