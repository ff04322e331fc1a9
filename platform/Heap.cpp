#include "platform/Heap.h"

#include <cstdint>
#include <cstring>

#include "platform/DosErrors.h"
#include "platform/RunTimeError.h"

// A first-fit allocator over one fixed arena.  Blocks are whole granules of
// 8 bytes and carry no header: the caller gives the size back on release.
// The free blocks form a list in address order, kept inside the blocks
// themselves (every free block has room for its node), so neighbours can
// be joined on release.

namespace {

constexpr std::uint32_t Granule = 8;
constexpr std::uint32_t NoBlock = 0xFFFFFFFF;

// Stored at the start of every free block.
struct FreeNode {
  std::uint32_t Next;  // offset of the next free block, NoBlock at the end
  std::uint32_t Size;  // bytes in this free block, a multiple of Granule
};
static_assert(sizeof(FreeNode) <= Granule);

alignas(16) unsigned char Arena[HeapSize];
std::uint32_t FirstFree = NoBlock;
bool Ready = false;

// Without an installed function a request that does not fit ends the run.
std::int16_t EndOnFailure(std::uint16_t) { return 0; }

FreeNode NodeAt(std::uint32_t offset) {
  FreeNode n;
  std::memcpy(&n, Arena + offset, sizeof n);
  return n;
}

void PutNode(std::uint32_t offset, FreeNode n) { std::memcpy(Arena + offset, &n, sizeof n); }

void EnsureReady() {
  if (!Ready) HeapReset();
}

std::uint32_t RoundUp(std::uint32_t size) { return (size + Granule - 1) / Granule * Granule; }

// Takes the first free block with room for size bytes; NoBlock if none has.
std::uint32_t TakeFirstFit(std::uint32_t size) {
  std::uint32_t previous = NoBlock;
  for (std::uint32_t at = FirstFree; at != NoBlock;) {
    FreeNode node = NodeAt(at);
    if (node.Size >= size) {
      std::uint32_t next = node.Next;
      if (node.Size > size) {
        // The rest stays free, in the same place in the list.
        next = at + size;
        PutNode(next, FreeNode{node.Next, node.Size - size});
      }
      if (previous == NoBlock)
        FirstFree = next;
      else
        PutNode(previous, FreeNode{next, NodeAt(previous).Size});
      return at;
    }
    previous = at;
    at = node.Next;
  }
  return NoBlock;
}

}  // namespace

HeapErrorFunction HeapError = EndOnFailure;

void HeapReset() {
  FirstFree = 0;
  PutNode(0, FreeNode{NoBlock, static_cast<std::uint32_t>(HeapSize)});
  Ready = true;
}

void* HeapAlloc(std::uint16_t size) {
  if (size == 0) return nullptr;
  EnsureReady();
  const std::uint32_t rounded = RoundUp(size);
  for (;;) {
    const std::uint32_t at = TakeFirstFit(rounded);
    if (at != NoBlock) {
      if (HeapError != nullptr) (void)HeapError(0);
      return Arena + at;
    }
    const std::int16_t answer = HeapError != nullptr ? HeapError(size) : 0;
    if (answer == 1) return nullptr;
    if (answer != 2) RaiseRunTimeError(RtHeapOverflow);
  }
}

void HeapFree(void* block, std::uint16_t size) {
  if (block == nullptr || size == 0) return;
  EnsureReady();
  // A pointer that is not one of ours is left alone rather than corrupting
  // the list.
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  const auto base = reinterpret_cast<std::uintptr_t>(Arena);
  if (address < base || address >= base + HeapSize) return;
  const std::uint32_t at = static_cast<std::uint32_t>(address - base);
  std::uint32_t length = RoundUp(size);
  if (at % Granule != 0 || at + length > HeapSize) return;

  // Find the free neighbours on either side.
  std::uint32_t previous = NoBlock;
  std::uint32_t next = FirstFree;
  while (next != NoBlock && next < at) {
    previous = next;
    next = NodeAt(next).Next;
  }

  // Join the following free block.
  std::uint32_t after = next;
  if (next != NoBlock && at + length == next) {
    const FreeNode n = NodeAt(next);
    length += n.Size;
    after = n.Next;
  }
  // Join the preceding free block, or link the block in after it.
  if (previous != NoBlock) {
    const FreeNode p0 = NodeAt(previous);
    if (previous + p0.Size == at) {
      PutNode(previous, FreeNode{after, p0.Size + length});
      return;
    }
    PutNode(previous, FreeNode{at, p0.Size});
  } else {
    FirstFree = at;
  }
  PutNode(at, FreeNode{after, length});
}

std::size_t HeapAvailable() {
  EnsureReady();
  std::size_t total = 0;
  for (std::uint32_t at = FirstFree; at != NoBlock; at = NodeAt(at).Next) total += NodeAt(at).Size;
  return total;
}

std::size_t HeapLargestBlock() {
  EnsureReady();
  std::size_t largest = 0;
  for (std::uint32_t at = FirstFree; at != NoBlock; at = NodeAt(at).Next) {
    const std::size_t size = NodeAt(at).Size;
    if (size > largest) largest = size;
  }
  return largest;
}
