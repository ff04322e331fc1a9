// The fault wrapper covers the whole seam: every virtual method of
// Platform is forwarded, every one that answers an error code has its row
// in the table of operations, and each row fails the call it names.
#include "platform/testing/FaultyPlatform.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "platform/testing/FakePlatform.h"

namespace {

std::string Source(const std::string& path) {
  std::ifstream in(std::string(VX_SOURCE_DIR) + "/" + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The identifier that ends just before `end` in text, past any blanks.
std::string IdentifierBefore(const std::string& text, std::size_t end) {
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::size_t start = end;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_')) --start;
  return text.substr(start, end - start);
}

// The virtual methods declared in the class body that starts at `head`,
// by name, each with its return type.
std::map<std::string, std::string> VirtualsOf(const std::string& text, const std::string& head) {
  const std::size_t start = text.find(head);
  const std::string body = text.substr(start, text.find("\n};", start) - start);
  std::map<std::string, std::string> found;
  for (std::size_t at = body.find("virtual "); at != std::string::npos; at = body.find("virtual ", at + 1)) {
    if (body.compare(at + 8, 1, "~") == 0) continue;  // the destructor
    const std::size_t paren = body.find('(', at);
    const std::string name = IdentifierBefore(body, paren);
    std::string returns = body.substr(at + 8, paren - at - 8);
    returns = returns.substr(0, returns.rfind(name));
    if (const std::size_t attribute = returns.find("]]"); attribute != std::string::npos) returns.erase(0, attribute + 2);
    returns.erase(0, returns.find_first_not_of(' '));
    returns.erase(returns.find_last_not_of(' ') + 1);
    found[name] = returns;
  }
  return found;
}

// The methods a class declares with `override`.
std::set<std::string> OverridesIn(const std::string& text) {
  std::set<std::string> found;
  for (std::size_t at = text.find(" override"); at != std::string::npos; at = text.find(" override", at + 1)) {
    std::size_t close = text.rfind(')', at);
    int depth = 0;
    std::size_t open = close;
    for (; open > 0; --open) {
      if (text[open] == ')') ++depth;
      if (text[open] == '(' && --depth == 0) break;
    }
    found.insert(IdentifierBefore(text, open));
  }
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
  DirListing found;
  DirEntry entry;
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
      {FaultOp::Lookup, [&] { return faulty.Lookup("", "A.TXT", AttrAnyFile, &entry); }},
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
