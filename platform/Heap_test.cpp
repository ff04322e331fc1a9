#include "platform/Heap.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/RunTimeError.h"

namespace {

// Records every call of the failure function and answers as told.
std::vector<std::uint16_t> Calls;
std::int16_t Answer = 1;
std::int16_t Recording(std::uint16_t size) {
  Calls.push_back(size);
  return size == 0 ? 2 : Answer;
}

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Old = HeapError;
    HeapError = Recording;
    Calls.clear();
    Answer = 1;
    HeapReset();
  }
  void TearDown() override {
    HeapReset();
    HeapError = Old;
  }
  HeapErrorFunction Old = nullptr;
};

TEST_F(HeapTest, ZeroBytesGiveNoBlockAndNoCall) {
  EXPECT_EQ(HeapAlloc(0), nullptr);
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(HeapAvailable(), HeapSize);
}

TEST_F(HeapTest, ARequestThatFitsIsFollowedByACallWithZero) {
  void* a = HeapAlloc(10);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Calls, std::vector<std::uint16_t>{0});
  EXPECT_EQ(HeapAvailable(), HeapSize - 16);  // whole 8-byte granules
  void* b = HeapAlloc(8);
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 16);
}

TEST_F(HeapTest, TheAnswerToAFailureDecides) {
  ASSERT_NE(HeapAlloc(HeapSize), nullptr);
  Calls.clear();

  Answer = 1;
  EXPECT_EQ(HeapAlloc(100), nullptr);
  EXPECT_EQ(Calls, std::vector<std::uint16_t>{100});

  Answer = 0;
  try {
    HeapAlloc(100);
    ADD_FAILURE() << "no run-time error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Code, 203);
  }
}

// A failure function that makes room and asks for another try.
void* Reserve = nullptr;
std::int16_t FreeThenRetry(std::uint16_t size) {
  if (size == 0) return 2;
  Calls.push_back(size);
  if (Reserve == nullptr) return 1;
  HeapFree(Reserve, 4096);
  Reserve = nullptr;
  return 2;
}

TEST_F(HeapTest, AnswerTwoTriesAgain) {
  HeapError = FreeThenRetry;
  Reserve = HeapAlloc(4096);
  ASSERT_NE(HeapAlloc(HeapSize - 4096), nullptr);
  void* block = HeapAlloc(4000);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(Reserve, nullptr);
  EXPECT_EQ(Calls, std::vector<std::uint16_t>{4000});
}

TEST_F(HeapTest, OversizedRequestsFailWithTheirSize) {
  EXPECT_EQ(HeapAlloc(HeapSize + 1), nullptr);
  EXPECT_EQ(HeapAlloc(65535), nullptr);
  EXPECT_EQ(Calls, (std::vector<std::uint16_t>{HeapSize + 1, 65535}));
}

TEST_F(HeapTest, FreedNeighboursJoinAndFirstFitReusesTheLowestHole) {
  void* a = HeapAlloc(4000);
  void* b = HeapAlloc(4000);
  void* c = HeapAlloc(4000);
  void* d = HeapAlloc(4000);
  ASSERT_NE(d, nullptr);
  HeapFree(b, 4000);
  HeapFree(d, 4000);
  EXPECT_EQ(HeapLargestBlock(), HeapSize - 3 * 4000);  // d joined the free tail
  EXPECT_EQ(HeapAlloc(100), b);                        // the lowest hole first
  HeapFree(b, 100);
  HeapFree(a, 4000);  // joins b's hole: a and b make one block
  EXPECT_EQ(HeapLargestBlock(), 8000u);
  EXPECT_EQ(HeapAlloc(8000), a);
  HeapFree(a, 8000);
  HeapFree(c, 4000);  // joins both sides
  EXPECT_EQ(HeapLargestBlock(), HeapSize);
  EXPECT_EQ(HeapAvailable(), HeapSize);
}

TEST_F(HeapTest, FourCellBlocksWithTheirRecordsFitAndAFifthBlockDoesNot) {
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(HeapAlloc(24), nullptr);
    ASSERT_NE(HeapAlloc(4002), nullptr);
  }
  EXPECT_NE(HeapAlloc(24), nullptr);
  EXPECT_EQ(HeapAlloc(4002), nullptr);
}

}  // namespace
