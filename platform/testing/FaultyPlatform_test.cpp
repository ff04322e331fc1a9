// The fault wrapper covers the whole seam: every virtual method of
// Platform is forwarded, every one that answers an error code has its row
// in the table of operations, and each row fails the call it names.
#include "platform/testing/FaultyPlatform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/testing/FakePlatform.h"

namespace {

std::string Source(const std::string& path) {
  std::ifstream in(std::string(VX_SOURCE_DIR) + "/" + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The virtual methods declared in the class body that starts at `head`,
// by name, each with its return type.
std::map<std::string, std::string> VirtualsOf(const std::string& text, const std::string& head) {
  const std::size_t start = text.find(head);
  const std::string body = text.substr(start, text.find("\n};", start) - start);
  std::map<std::string, std::string> found;
  const std::regex virtualMethod(R"(virtual\s+(?:\[\[\w+\]\]\s*)?([\w:<>*&\s]+?)\s*\b(\w+)\s*\()");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), virtualMethod); it != std::sregex_iterator(); ++it)
    found[(*it)[2]] = (*it)[1];
  return found;
}

// The methods a class declares with `override`.
std::set<std::string> OverridesIn(const std::string& text) {
  std::set<std::string> found;
  const std::regex overriding(R"(\b(\w+)\s*\([^;{]*?\)\s*(?:const\s*)?override\b)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), overriding); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

// Methods that answer an int that is a value, not an error code.
const std::set<std::string> AnswersAValue = {"ExitCodeOfLastRun"};

TEST(FaultyPlatform, CoversEveryMethodOfTheSeam) {
  const auto seam = VirtualsOf(Source("platform/Platform.h"), "class Platform {");
  ASSERT_GT(seam.size(), 30u) << "the seam's methods were not found in platform/Platform.h";
  const auto forwarded = OverridesIn(Source("platform/testing/FaultyPlatform.h"));
  std::set<std::string> rows;
  for (const FaultOperation& o : FaultOperations) rows.insert(o.Method);

  for (const auto& [method, returns] : seam) {
    EXPECT_TRUE(forwarded.count(method)) << "FaultyPlatform does not forward " << method;
    const bool answersACode = returns == "int" && !AnswersAValue.count(method);
    EXPECT_EQ(rows.count(method) != 0, answersACode)
        << method << (answersACode ? " answers an error code but has no row in VX_FAULT_OPERATIONS"
                                   : " has a row in VX_FAULT_OPERATIONS but answers no error code");
  }
  for (const std::string& row : rows) EXPECT_TRUE(seam.count(row)) << row << " is not a method of the seam";
}

TEST(FaultyPlatform, EachRowFailsTheCallItNames) {
  FakePlatform fake;
  fake.AddFile("A.TXT", "abcdef");
  FaultyPlatform faulty(fake);
  std::string console;
  faulty.ConsoleSink = &console;
  FileHandle h = -1;
  ASSERT_EQ(faulty.Open("A.TXT", FileAccess::ReadWrite, &h), 0);
  char buffer[4];
  std::size_t got = 0;
  std::uint64_t size = 0;
  std::vector<DirEntry> found;
  const std::map<FaultOp, std::function<int()>> calls = {
      {FaultOp::Open, [&] { FileHandle other; return faulty.Open("A.TXT", FileAccess::Read, &other); }},
      {FaultOp::Read, [&] { return faulty.Read(h, buffer, sizeof buffer, &got); }},
      {FaultOp::ReadAt, [&] { return faulty.ReadAt(h, 1, buffer, sizeof buffer, &got); }},
      {FaultOp::Write, [&] { return faulty.Write(h, "xy", 2); }},
      {FaultOp::WriteAt, [&] { return faulty.WriteAt(h, 1, "xy", 2); }},
      {FaultOp::Seek, [&] { return faulty.Seek(h, 1); }},
      {FaultOp::Size, [&] { return faulty.Size(h, &size); }},
      {FaultOp::Truncate, [&] { return faulty.Truncate(h, 3); }},
      {FaultOp::Sync, [&] { return faulty.Sync(h); }},
      {FaultOp::SyncDirectory, [&] { return faulty.SyncDirectoryOf("A.TXT"); }},
      {FaultOp::Close, [&] { FileHandle other; faulty.Open("A.TXT", FileAccess::Read, &other); return faulty.Close(other); }},
      {FaultOp::Delete, [&] { return faulty.Delete("A.TXT"); }},
      {FaultOp::CheckCanCreate, [&] { return faulty.CheckCanCreate("B.TXT"); }},
      {FaultOp::IdentityOf, [&] { FileIdentity id; return faulty.IdentityOf(h, &id); }},
      {FaultOp::IdentityAt, [&] { FileIdentity id; return faulty.IdentityAt("A.TXT", &id); }},
      {FaultOp::Lock, [&] { return faulty.LockCurrentDirectory(0); }},
      {FaultOp::Search, [&] { return faulty.Search("*.*", AttrAnyFile, &found); }},
      {FaultOp::RunProgram, [&] { return faulty.RunProgram("C:\\X.EXE", ""); }},
      {FaultOp::WriteConsole, [&] { return faulty.WriteConsole("x", 1); }},
  };
  for (const FaultOperation& o : FaultOperations) {
    SCOPED_TRACE(o.Name);
    ASSERT_TRUE(calls.count(o.Op)) << "no call of this operation in the test";
    ASSERT_FALSE(o.Codes.empty());
    faulty.ResetCounts();
    faulty.FailCall(o.Op, 1, o.Codes.front());
    EXPECT_EQ(calls.at(o.Op)(), o.Codes.front());
    EXPECT_TRUE(faulty.Fired());
    EXPECT_EQ(faulty.Calls(o.Op), 1);
  }
}

}  // namespace
