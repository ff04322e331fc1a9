#include "platform/DirListing.h"

#include <gtest/gtest.h>

#include <string>

// Oldest first by the key, whatever its sign or size, then by name.
TEST(DirListing, SortsByTheKeyThenByName) {
  DirListing listing;
  const struct {
    const char* Name;
    std::int64_t Order;
  } added[] = {{"late", INT64_MAX}, {"b", 0}, {"before1970", -1}, {"a", 0}, {"first", INT64_MIN},
               {"next", std::int64_t{1} << 32}, {"", 1}};
  for (const auto& a : added) listing.Add(a.Name, a.Order);
  listing.Sort();
  std::string order;
  for (std::size_t i = 0; i < listing.Size(); ++i) order.append("[").append(listing.Name(i)).append("]");
  EXPECT_EQ(order, "[first][before1970][a][b][][next][late]");
}
