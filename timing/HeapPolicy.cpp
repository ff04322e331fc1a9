#include "timing/HeapPolicy.h"

#include "platform/Heap.h"

// A request that cannot be met gives no block (1) and the program goes on;
// the call made after a request that fits (size 0) is answered with 2.
std::int16_t HeapFailurePolicy(std::uint16_t size) { return size == 0 ? 2 : 1; }

void InstallHeapPolicy() { HeapError = HeapFailurePolicy; }
