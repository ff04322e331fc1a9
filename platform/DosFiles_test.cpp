#include "platform/DosFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"
#include "platform/testing/FakePlatform.h"

namespace {

// The fake with a count of reads and an answer to force on reads or writes.
class CountingPlatform : public FakePlatform {
 public:
  int Reads = 0;
  int ReadFailure = 0;
  int WriteFailure = 0;
  int Read(FileHandle h, void* buffer, std::size_t n, std::size_t* got) override {
    ++Reads;
    if (ReadFailure) return ReadFailure;
    return FakePlatform::Read(h, buffer, n, got);
  }
  int Write(FileHandle h, const void* data, std::size_t n) override {
    if (WriteFailure) return WriteFailure;
    return FakePlatform::Write(h, data, n);
  }
};

class DosFilesTest : public ::testing::Test {
 protected:
  CountingPlatform Fake;
  ScopedPlatform Use{&Fake};

  // Every line of the file as ReadLine gives it, up to the end of the text.
  template <std::size_t N = 255>
  std::vector<std::string> LinesOf(const std::string& bytes) {
    Fake.AddFile("T.TXT", bytes);
    TextFile f;
    AssignText(f, "T.TXT");
    ResetText(f);
    std::vector<std::string> lines;
    ShortString<N> line;
    while (!EofText(f)) {
      ReadLine(f, line);
      lines.push_back(line.Str());
    }
    CloseText(f);
    return lines;
  }
};

std::uint16_t CodeOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunTimeError& e) {
    return e.Code;
  }
  return 0;
}

using TextLines = std::vector<std::string>;

}  // namespace

TEST_F(DosFilesTest, LinesEndAtCrLfCrOrLfAndTextEndsAtCtrlZ) {
  struct Case { std::string Bytes; TextLines Out; };
  const Case cases[] = {
      {"", {}},
      {"\x1a" "abc\r\n", {}},
      {"ab", {"ab"}},                                   // no final CR
      {"ab\r\ncd\r\n", {"ab", "cd"}},
      {"a\rb\r\nc", {"a", "b", "c"}},                   // CR alone ends a line too
      {"a\nb\nc", {"a", "b", "c"}},                     // LF alone ends a line too
      {"ab\r\n\ncd", {"ab", "", "cd"}},                  // only one LF belongs to a CR
      {"a\n\rb\r\nc\rd\n", {"a", "", "b", "c", "d"}},      // LF CR is two line ends; mixed files
      {"\n", {""}},
      {"ab\r\r\ncd", {"ab", "", "cd"}},
      {"ab\r\n\r\n\r\ncd", {"ab", "", "", "cd"}},
      {"ab\x1a" "cd\r\nef", {"ab"}},                    // Ctrl-Z mid-line
      {"ab\r\n\x1a\r\nef", {"ab"}},
      {"ab\r\x1a\ncd", {"ab"}},                         // never past Ctrl-Z, not even for the LF
      {"ab\n\x1a\ncd", {"ab"}},
      {"\t x \x01\r\n", {"\t x \x01"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.Bytes), c.Out) << testing::PrintToString(c.Bytes);
}

TEST_F(DosFilesTest, ReadLineCutsAndSkipsTheRestReadPartLeavesIt) {
  EXPECT_EQ(LinesOf<5>("abcdefg\r\nhi\r\n"), (TextLines{"abcde", "hi"}));
  Fake.AddFile("P.TXT", "abcdefg\r\nhi");
  TextFile f;
  AssignText(f, "P.TXT");
  ResetText(f);
  ShortString<5> part;
  ReadPart(f, part);
  EXPECT_EQ(part.Str(), "abcde");
  EXPECT_FALSE(EolnText(f));
  ReadPart(f, part);
  EXPECT_EQ(part.Str(), "fg");
  EXPECT_TRUE(EolnText(f));
  EXPECT_FALSE(EofText(f));
  SkipLine(f);
  ReadPart(f, part);
  EXPECT_EQ(part.Str(), "hi");
  EXPECT_TRUE(EolnText(f));
  EXPECT_TRUE(EofText(f));
  CloseText(f);
}

TEST_F(DosFilesTest, ReadLineKeepsTheTailOfItsStore) {
  Fake.AddFile("D.TXT", "1-2-94\r\n");
  TextFile f;
  AssignText(f, "D.TXT");
  ResetText(f);
  ShortString<8> date("03-05-94");
  ReadLine(f, date);
  EXPECT_EQ(date.Str(), "1-2-94");
  EXPECT_EQ(std::string(date.Chars, 8), "1-2-9494");
  CloseText(f);
}

TEST_F(DosFilesTest, ReadsInBufferfulsAcrossTheirBoundaries) {
  // The CR is the last byte of the first bufferful, its LF the first of the next.
  std::string text = std::string(16383, 'a') + "\r\n" + "b\r\n";
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\r\n";
  TextLines lines = LinesOf(text);
  ASSERT_EQ(lines.size(), 2002u);
  EXPECT_EQ(lines[0], std::string(255, 'a'));
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2001], "line 1999");
  // About 35 KB of text: three bufferfuls and the read that finds the end.
  EXPECT_LE(Fake.Reads, 4);
}

TEST_F(DosFilesTest, ReadNumberTakesOneRunAfterBlanksAndLineEnds) {
  struct Case { std::string Bytes; std::int32_t Value; std::uint16_t Error; std::string NextLine; };
  const Case cases[] = {
      {"12\r\nnext", 12, 0, "next"},
      {"+7", 7, 0, ""},
      {"-1 rest\r\nnext", -1, 0, "next"},
      {"$1F", 31, 0, ""},
      {"$ffffffff", -1, 0, ""},
      {"-$10", -16, 0, ""},
      {"2147483647", INT32_MAX, 0, ""},
      {"-2147483648", INT32_MIN, 0, ""},
      {"", 0, 0, ""},
      {"\r\n\r\n", 0, 0, ""},
      {" \t\r\n\r\n  12 x\r\nnext", 12, 0, "next"},  // empty lines skipped, rest of the line too
      {"\n\n 12 x\nnext", 12, 0, "next"},            // the same with LF line ends
      {"\x1a" "12", 0, 0, ""},
      {"  \x1a" "12", 0, 0, ""},
      {"12\x1a" "34", 12, 0, ""},
      {"12x", 0, 106, ""},
      {"1.5", 0, 106, ""},
      {"+", 0, 106, ""},
      {"-", 0, 106, ""},
      {"$", 0, 106, ""},
      {"$1G", 0, 106, ""},
      {"2147483648", 0, 106, ""},
      {"-2147483649", 0, 106, ""},
      {"$100000000", 0, 106, ""},
      {"99999999999999999999", 0, 106, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    Fake.AddFile("N.TXT", c.Bytes);
    TextFile f;
    AssignText(f, "N.TXT");
    ResetText(f);
    std::int32_t value = 0;
    EXPECT_EQ(CodeOf([&] { value = ReadNumber(f); }), c.Error);
    if (c.Error == 0) {
      EXPECT_EQ(value, c.Value);
      SkipLine(f);
      ShortString<255> next;
      if (!EofText(f)) ReadLine(f, next);
      EXPECT_EQ(next.Str(), c.NextLine);
    }
    CloseText(f);
  }
}

TEST_F(DosFilesTest, ReadNumberTakesAtMost32Characters) {
  Fake.AddFile("N.TXT", std::string(32, '0') + "5");
  TextFile f;
  AssignText(f, "N.TXT");
  ResetText(f);
  EXPECT_EQ(ReadNumber(f), 0);
  EXPECT_EQ(ReadNumber(f), 5);
  CloseText(f);
}

TEST_F(DosFilesTest, RecordFileWritesSeeksAndSizes) {
  RecordFile f;
  AssignFile(f, "R.DAT");
  RewriteFile(f);
  Record a, b;
  a.fill('a');
  b.fill('b');
  WriteRecord(f, a);
  WriteRecord(f, a);
  WriteRecord(f, a);
  SeekRecord(f, 1);
  WriteRecord(f, b);
  EXPECT_EQ(FileSizeInRecords(f), 3u);
  EXPECT_EQ(FileSizeInBytes(f), 384u);
  Record r;
  EXPECT_TRUE(ReadRecordAt(f, 1, r));
  EXPECT_EQ(r, b);
  TruncateFile(f, 128 + 50);
  EXPECT_EQ(FileSizeInRecords(f), 1u);
  EXPECT_FALSE(ReadRecordAt(f, 1, r));
  EXPECT_EQ(std::string(r.begin(), r.begin() + 50), std::string(50, 'b'));
  EXPECT_EQ(std::string(r.begin() + 50, r.end()), std::string(78, '\0'));
  EXPECT_FALSE(ReadRecordAt(f, 5, r));
  SyncFile(f);
  CloseFile(f);
  EXPECT_EQ(Fake.FileBytes("R.DAT"), std::string(128, 'a') + std::string(50, 'b'));

  // Opened again it is read and written where it stands; create cuts it.
  ResetFile(f);
  EXPECT_EQ(FileSizeInBytes(f), 178u);
  CloseFile(f);
  RewriteFile(f);
  CloseFile(f);
  EXPECT_EQ(Fake.FileBytes("R.DAT"), "");
  EXPECT_EQ(Fake.OpenHandles(), 0u);
}

TEST_F(DosFilesTest, EveryOperationOnAClosedFileIs103) {
  RecordFile f;
  AssignFile(f, "R.DAT");
  TextFile t;
  AssignText(t, "T.TXT");
  Record r{};
  char chars[4];
  const std::function<void()> operations[] = {
      [&] { FileSizeInRecords(f); },  [&] { FileSizeInBytes(f); }, [&] { SeekRecord(f, 0); },
      [&] { WriteRecord(f, r); },     [&] { ReadRecordAt(f, 0, r); }, [&] { TruncateFile(f, 0); },
      [&] { SyncFile(f); },           [&] { CloseFile(f); },        [&] { EofText(t); },
      [&] { EolnText(t); },           [&] { ReadChars(t, chars, 4); }, [&] { SkipLine(t); },
      [&] { SkipLineEnd(t); },        [&] { ReadNumber(t); },       [&] { CloseText(t); },
  };
  for (const auto& operation : operations) EXPECT_EQ(CodeOf(operation), RtFileNotOpen);
  // A file closed once is closed: a second close is an error too.
  RewriteFile(f);
  CloseFile(f);
  EXPECT_EQ(CodeOf([&] { CloseFile(f); }), RtFileNotOpen);
}

TEST_F(DosFilesTest, OpenFailuresCarryTheDosCode) {
  Fake.AddFile("LOCKED.MSG", "x", AttrReadOnly);
  Fake.AddDirectory("VXPOST\\DIR.MSG");
  OpenMode = 66;
  struct Case { const char* Path; bool Text; std::uint16_t Code; };
  const Case cases[] = {
      {"MISSING.MSG", false, 2}, {"LOCKED.MSG", false, 5}, {"NODIR\\A.MSG", false, 3},
      {"MISSING.MSG", true, 2},  {"VXPOST\\DIR.MSG", true, 5}, {"LOCKED.MSG", true, 0},
  };
  for (const Case& c : cases) {
    RecordFile f;
    TextFile t;
    AssignFile(f, c.Path);
    AssignText(t, c.Path);
    EXPECT_EQ(CodeOf([&] { c.Text ? ResetText(t) : ResetFile(f); }), c.Code) << c.Path;
    EXPECT_EQ(c.Text ? t.IsOpen : f.IsOpen, c.Code == 0);
    if (t.IsOpen) CloseText(t);
  }
  OpenMode = 2;
}

TEST_F(DosFilesTest, FailuresAreRaisedWithTheCodeAtTheCaller) {
  RecordFile f;
  AssignFile(f, "R.DAT");
  RewriteFile(f);
  Record r{};
  Fake.WriteFailure = RtDiskWriteError;
  int line = __LINE__ + 2;
  try {
    WriteRecord(f, r);
    ADD_FAILURE() << "no run-time error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Code, RtDiskWriteError);
    EXPECT_EQ(e.Where.Offset, line);
    EXPECT_EQ(e.Where.Segment, CodeLocation::From(std::source_location::current()).Segment);
  }
  CloseFile(f);

  Fake.AddFile("T.TXT", "abc");
  TextFile t;
  AssignText(t, "T.TXT");
  ResetText(t);
  Fake.ReadFailure = RtDiskReadError;
  EXPECT_EQ(CodeOf([&] { EofText(t); }), RtDiskReadError);
  CloseText(t);
}

// A window answers each record as ReadRecordAt does, the file's partial
// last record and the records past its end included, whatever the order.
TEST_F(DosFilesTest, ARecordWindowReadsAsReadRecordAtDoes) {
  std::string bytes;
  for (int i = 0; i < 1100; ++i) bytes += std::string(RecordSize, static_cast<char>('A' + i % 26));
  bytes += "tail";
  Fake.AddFile("P.MSG", bytes);
  RecordFile f;
  AssignFile(f, "P.MSG");
  ResetFile(f);
  RecordWindow window(f);
  for (std::uint32_t at : {0u, 1u, 511u, 512u, 700u, 3u, 1099u, 1100u, 1101u, 5000u, 2u}) {
    SCOPED_TRACE(at);
    Record expected{}, got{};
    const bool whole = ReadRecordAt(f, at, expected);
    EXPECT_EQ(window.Read(at, got), whole);
    EXPECT_EQ(got, expected);
  }
  CloseFile(f);
}
