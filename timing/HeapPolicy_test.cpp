#include "timing/HeapPolicy.h"

#include <gtest/gtest.h>

#include "platform/Heap.h"

namespace {

TEST(HeapPolicy, AnswersTwoForTheCallAfterASuccessAndOneForAFailure) {
  struct Case { std::uint16_t Size; std::int16_t Answer; };
  const Case cases[] = {{0, 2}, {1, 1}, {4002, 1}, {65535, 1}};
  for (const Case& c : cases) EXPECT_EQ(HeapFailurePolicy(c.Size), c.Answer) << c.Size;
}

TEST(HeapPolicy, InstalledARequestTooLargeGivesNoBlockAndTheRunGoesOn) {
  const HeapErrorFunction old = HeapError;
  InstallHeapPolicy();
  EXPECT_EQ(HeapError, &HeapFailurePolicy);
  HeapReset();
  void* most = HeapAlloc(HeapSize - 64);
  ASSERT_NE(most, nullptr);
  EXPECT_EQ(HeapAlloc(100), nullptr);
  EXPECT_NE(HeapAlloc(64), nullptr);
  HeapReset();
  HeapError = old;
}

}  // namespace
