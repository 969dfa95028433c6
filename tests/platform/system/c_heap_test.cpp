#include "platform/system/c_heap.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>

// A block the size of a game's texture page, which the C library would map on its own by default,
// comes from the heap once it is settled, and its pages stay with the heap when it is freed.
TEST(CHeap, SettledHeapKeepsLargeBlocks)
{
#if defined(ZOROVE_SANITIZE) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators neither read the C library's settings nor report its figures";
#endif
    CHeap_SettleForTheRunner();
    const size_t mappedBefore = mallinfo2().hblkhd;
    void* block = std::malloc(8 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore);
    const size_t heapBefore = mallinfo2().arena;
    std::free(block);
    EXPECT_EQ(mallinfo2().arena, heapBefore);
}
