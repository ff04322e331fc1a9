#include "export/Complain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/FakePlatform.h"

namespace {

struct EachWrite : FakePlatform {
  std::vector<std::string> Writes;
  void WriteError(const char* data, std::size_t n) override { Writes.emplace_back(data, n); }
};

TEST(HeldComplaints, LinesGoOutInTheirOrderEachWholeAndNoneIsLeftBehind) {
  EachWrite fake;
  ScopedPlatform use(&fake);
  const std::string longest(HeldComplaints::HeldBytes, 'x');
  {
    HeldComplaints held;
    held.Add({"a", "b"});
    held.Add({"c"});
    EXPECT_TRUE(fake.Writes.empty()) << "held until given";
    held.Give();
    held.Give();
    // A line that would take the text past the bound waits for the next
    // write, and one longer than the bound goes out alone.
    held.Add({"d"});
    held.Add({longest});
    held.Add({"e"});
  }
  Complain({"f", "g"});
  const std::vector<std::string> expected = {"vxpack: ab\nvxpack: c\n", "vxpack: d\n", "vxpack: " + longest + "\n",
                                             "vxpack: e\n", "vxpack: fg\n"};
  EXPECT_EQ(fake.Writes, expected);
}

}  // namespace
