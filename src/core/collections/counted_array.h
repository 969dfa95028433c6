// A 32-bit count with a memory-manager block of entries, the shape several asset tables keep.
// The owner fills and grows it; CountedArray_Free gives the block back. Invariant: count is 0
// whenever data is null.
#pragma once

#include "core/memory/memory_manager.h"

#include <cstdint>

template <typename T>
struct CountedArray {
    int32_t count = 0;
    T* data = nullptr;
};

template <typename T>
void CountedArray_Free(CountedArray<T>* array)
{
    MemoryManager_Free(array->data);
    array->data = nullptr;
    array->count = 0;
}
