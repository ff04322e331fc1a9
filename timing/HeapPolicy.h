#pragma once
// The heap-failure policy: a request that cannot be met gives no block.
#include <cstdint>

std::int16_t HeapFailurePolicy(std::uint16_t size);
void InstallHeapPolicy();
