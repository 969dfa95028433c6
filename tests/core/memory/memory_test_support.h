// Helpers shared by the memory manager's tests. The address sanitizer builds hand every block
// straight to the C library, so tests of pools, guards and statistics skip themselves there.
#pragma once

#include "core/memory/memory_manager.h"

#include <gtest/gtest.h>

#ifdef ZOROVE_SANITIZE
#define SKIP_IN_SANITIZER_PRESET() GTEST_SKIP() << "the address sanitizer build hands every block to the C library"
#else
#define SKIP_IN_SANITIZER_PRESET() static_cast<void>(0)
#endif

// A request no heap can satisfy, kept opaque so the compiler cannot see through it.
inline uint64_t ImpossibleSize()
{
    volatile uint64_t size = uint64_t{1} << 62;
    return size;
}

class MemoryManagerTest : public testing::Test {
protected:
    void SetUp() override { MemoryManager_Init(); }
    void TearDown() override { MemoryManager_SetFailureHandler(nullptr); }
};
