#pragma once
// The program's heap: 16,384 bytes, first fit.  A request that does not fit
// asks the installed failure function: 0 ends the run with run-time error
// 203, 1 gives no block, 2 tries again.  After a request that fits, the
// function is called with 0 and its answer is not used.
#include <cstddef>
#include <cstdint>

constexpr std::size_t HeapSize = 16384;

using HeapErrorFunction = std::int16_t (*)(std::uint16_t size);
extern HeapErrorFunction HeapError;

// nullptr when no block was given (a request for 0 bytes gives none).
void* HeapAlloc(std::uint16_t size);
void HeapFree(void* block, std::uint16_t size);
// Bytes free in all, and the largest free block.
std::size_t HeapAvailable();
std::size_t HeapLargestBlock();
// Empties the heap (for tests and start-up).
void HeapReset();
