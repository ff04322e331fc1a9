#include "export/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, OptionsAnywhereTheFirstOtherArgumentIsTheBbsId) {
  struct Case {
    Args Arguments;
    Request What;
    std::string BbsId;
  };
  const Case cases[] = {
      {{"-h"}, Request::Usage, ""},
      {{"mybbs", "--help"}, Request::Usage, "mybbs"},
      {{"/?"}, Request::Usage, ""},
      {{"--version"}, Request::Version, ""},
      {{"mybbs"}, Request::Export, "mybbs"},
      {{"mybbs", "other", "third"}, Request::Export, "mybbs"},
      {{"MY BBS", "other"}, Request::Export, "MY BBS"},  // taken whole, for the BBS ID check to refuse
      {{""}, Request::Export, ""},
      {{"--list", "mybbs"}, Request::List, "mybbs"},
      {{"mybbs", "-n", "other"}, Request::List, "mybbs"},  // never an export by mistake
      {{"-n", "mybbs", "--version"}, Request::Version, "mybbs"},
      // "--" ends the options: what follows is plain, an unknown option too.
      {{"--", "-x"}, Request::Export, "-x"},
      {{"-n", "--", "--help", "mybbs"}, Request::List, "--help"},
      {{"mybbs", "--", "-n"}, Request::Export, "mybbs"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ReadCommandLine(c.Arguments);
    EXPECT_EQ(line.What, c.What) << testing::PrintToString(c.Arguments);
    EXPECT_EQ(line.BbsIdArgument, c.BbsId) << testing::PrintToString(c.Arguments);
  }
}

TEST(CommandLine, QuietIsARunOption) {
  for (const Args& args : {Args{"-q", "mybbs"}, Args{"mybbs", "--quiet"}, Args{"--quiet", "-n", "mybbs"}}) {
    const CommandLine line = ReadCommandLine(args);
    EXPECT_TRUE(line.Options.Quiet) << testing::PrintToString(args);
    EXPECT_EQ(line.BbsIdArgument, "mybbs");
  }
  EXPECT_FALSE(ReadCommandLine({"mybbs"}).Options.Quiet);
}

TEST(CommandLine, AnUnknownOptionIsAUsageErrorWhereverItStands) {
  for (const Args& args : {Args{"-x"}, Args{"mybbs", "--lst"}, Args{"-"}, Args{"--help", "-v"}, Args{"-qq", "mybbs"}}) {
    const CommandLine line = ReadCommandLine(args);
    EXPECT_EQ(line.What, Request::UsageError) << testing::PrintToString(args);
    EXPECT_NE(line.Error.find("unknown option '"), std::string::npos) << line.Error;
  }
}

TEST(CommandLine, PrivateMarksEveryReplyWhereverItStands) {
  EXPECT_FALSE(ReadCommandLine({"mybbs"}).Options.PrivateReplies);
  for (const Args& args : {Args{"--private", "mybbs"}, Args{"mybbs", "--private"}, Args{"-n", "mybbs", "--private"}}) {
    const CommandLine line = ReadCommandLine(args);
    EXPECT_TRUE(line.Options.PrivateReplies) << testing::PrintToString(args);
    EXPECT_EQ(line.BbsIdArgument, "mybbs");
  }
}

TEST(CommandLine, NoHeadersFileIsARunOption) {
  EXPECT_FALSE(ReadCommandLine({"mybbs"}).Options.NoHeadersFile);
  for (const Args& args : {Args{"--no-headers-file", "mybbs"}, Args{"mybbs", "--no-headers-file"}}) {
    const CommandLine line = ReadCommandLine(args);
    EXPECT_TRUE(line.Options.NoHeadersFile) << testing::PrintToString(args);
    EXPECT_EQ(line.BbsIdArgument, "mybbs");
  }
}

TEST(CommandLine, WithoutABbsIdIsAUsageError) {
  struct Case {
    Args Arguments;
    std::string Error;
  };
  for (const Case& c : {Case{{"--list"}, "--list needs a BBS ID"}, Case{{"-n", "-n", "--"}, "--list needs a BBS ID"},
                        Case{{}, "no BBS ID given"}, Case{{"-q"}, "no BBS ID given"}, Case{{"--"}, "no BBS ID given"}}) {
    const CommandLine line = ReadCommandLine(c.Arguments);
    EXPECT_EQ(line.What, Request::UsageError) << testing::PrintToString(c.Arguments);
    EXPECT_EQ(line.Error, c.Error);
  }
}

}  // namespace
