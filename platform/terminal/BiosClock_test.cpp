#include "platform/terminal/BiosClock.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t Second = 1'000'000'000;
// One tick is 86,400 s / 1,573,040, about 54.925 ms.
constexpr std::int64_t TickNs = NsPerDay / BiosTicksPerDay;

TEST(BiosClock, CountsTicksSinceMidnight) {
  struct Case {
    std::int64_t NsOfDay;
    std::uint32_t Ticks;
  };
  const Case cases[] = {
      {0, 0},
      {TickNs, 0},              // the first edge lies a fraction past 54.925 ms
      {TickNs + 1, 1},
      {Second, 18},
      {3600 * Second, 65543},   // 1,573,040 / 24 = 65,543.3
      {12 * 3600 * Second, 786520},
      {NsPerDay - 1, BiosTicksPerDay - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(TicksAt(c.NsOfDay, 0), c.Ticks) << c.NsOfDay;
}

TEST(BiosClock, ThePhaseMovesTheEdgesAndMidnightStillWraps) {
  const std::int64_t start = 37'123'456'789'012;  // some moment of the day
  const std::int64_t phase = PhaseWithEdgeAt(start);
  EXPECT_GE(phase, 0);
  EXPECT_LE(phase, TickNs + 1);
  // An edge exactly at `start`, the next one a tick later.
  EXPECT_EQ(TicksAt(start, phase), TicksAt(start - 1, phase) + 1);
  EXPECT_EQ(NextTickEdge(start - 1, phase), start);
  const std::int64_t next = NextTickEdge(start, phase);
  EXPECT_GE(next - start, TickNs);
  EXPECT_LE(next - start, TickNs + 1);
  EXPECT_EQ(TicksAt(next, phase), TicksAt(start, phase) + 1);
  EXPECT_EQ(TicksAt(next - 1, phase), TicksAt(start, phase));

  // With the clock ahead, the count passes its last tick shortly before
  // midnight and is 0 across it until the first edge of the new day.
  const std::int64_t ahead = TickNs / 2;
  EXPECT_EQ(TicksAt(NsPerDay - ahead - 1, ahead), BiosTicksPerDay - 1);
  EXPECT_EQ(TicksAt(NsPerDay - ahead, ahead), 0u);
  EXPECT_EQ(TicksAt(0, ahead), 0u);
  const std::int64_t firstEdge = NextTickEdge(0, ahead);
  EXPECT_EQ(TicksAt(firstEdge, ahead), 1u);
  EXPECT_EQ(NextTickEdge(NsPerDay - ahead - 1, ahead), NsPerDay - ahead);
  // Before midnight the next edge after the wrap is reported in the old
  // day's terms: a day later than the same edge seen after midnight.
  EXPECT_EQ(NextTickEdge(NsPerDay - 1, ahead), firstEdge + NsPerDay);
}

TEST(BiosClock, LocalClockReadingLiesWithinTheDay) {
  const ClockReading r = ReadLocalClock();
  EXPECT_GE(r.NsOfDay, 0);
  EXPECT_LT(r.NsOfDay, NsPerDay);
  EXPECT_EQ(r.NsOfDay % Second, r.Real.tv_nsec);
}

}  // namespace
