#pragma once
// The names a directory search found, in the order it hands them out, held
// compactly: the names in one block of bytes, and beside each only where
// it lies and the key it is ordered by.  A listing of a large directory
// costs 13 bytes an entry beyond its names; what else an entry holds
// (attributes, time, size) is taken again as it is handed out, so that it
// is also as the entry is then, not as it was when the listing was made.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DirListing {
 public:
  // Adds a name (which holds no NUL byte; none can); `order` is the key
  // Sort() orders by (a modification time).
  void Add(std::string_view name, std::int64_t order = 0) {
    // Kept as two halves, so that an item takes 12 bytes, not 16.
    const std::uint64_t biased = static_cast<std::uint64_t>(order) ^ (std::uint64_t{1} << 63);
    Items.push_back(Item{static_cast<std::uint32_t>(biased >> 32), static_cast<std::uint32_t>(biased),
                         static_cast<std::uint32_t>(Names.size())});
    Names.append(name);
    Names.push_back('\0');
  }
  // Oldest first by the key, then by name.
  void Sort() {
    std::sort(Items.begin(), Items.end(), [this](const Item& a, const Item& b) {
      if (a.OrderHigh != b.OrderHigh) return a.OrderHigh < b.OrderHigh;
      if (a.OrderLow != b.OrderLow) return a.OrderLow < b.OrderLow;
      return NameOf(a) < NameOf(b);
    });
  }
  void Clear() {
    Items.clear();
    Names.clear();
  }

  std::size_t Size() const { return Items.size(); }
  bool Empty() const { return Items.empty(); }
  std::string_view Name(std::size_t i) const { return NameOf(Items[i]); }

 private:
  struct Item {
    std::uint32_t OrderHigh, OrderLow;  // the key plus 2^63, so that it compares unsigned
    std::uint32_t NameAt;               // where the name starts in Names; a NUL ends it
  };
  std::string_view NameOf(const Item& item) const { return std::string_view(Names.data() + item.NameAt); }

  std::vector<Item> Items;
  std::string Names;
};
