#include "timing/Delay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/FakePlatform.h"

namespace {

class DelayTest : public ::testing::Test {
 protected:
  FakePlatform Fake;
  ScopedPlatform Installed{&Fake};
};

TEST_F(DelayTest, ZeroMillisecondsReturnsAtOnceWithoutPresenting) {
  DelayCount = 909;
  DelayMs(0);
  EXPECT_TRUE(Fake.Events.empty());
}

TEST_F(DelayTest, ADelayPresentsTheScreenOnceBeforeItWaits) {
  DelayCount = 909;
  DelayMs(20);
  EXPECT_EQ(Fake.Events, std::vector<std::string>{"present"});
}

// The tick word moves once, after the calibration began waiting for an
// edge, and then stands still: the count runs to its limit of 50,000.
TEST_F(DelayTest, CalibrationWithNoSecondEdgeGivesTheLargestCount) {
  Fake.Ticks = 0x12340000;
  std::thread timer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Fake.Ticks = 0x12340001;
  });
  CalibrateDelay();
  timer.join();
  EXPECT_EQ(DelayCount, 50000 / 55);
}

// A run calibrates only when it first waits: the wait comes after it.
TEST_F(DelayTest, TheFirstDelayCalibratesBeforeItWaits) {
  DelayCount = 0;
  Fake.Ticks = 0x12340000;
  std::thread timer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Fake.Ticks = 0x12340001;
  });
  DelayMs(1);
  timer.join();
  EXPECT_EQ(DelayCount, 50000 / 55);
  EXPECT_EQ(Fake.Events, std::vector<std::string>{"present"});
}

// A tick source that never moves must not hang the start-up.
TEST_F(DelayTest, CalibrationOnAStoppedTickCountStillEnds) {
  Fake.Ticks = 7;
  const auto start = std::chrono::steady_clock::now();
  CalibrateDelay();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(DelayCount, 909);
}

}  // namespace
