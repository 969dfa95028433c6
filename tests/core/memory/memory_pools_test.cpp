#include "core/memory/memory_pools.h"
#include "core/memory/memory_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An owner's pool with a manager pool's geometry, so a test can watch a page from its first element
// without the manager's traffic in it. Its pages stay allocated, like every pool page.
template <uint64_t ElementBytes, uint64_t PoolBytes>
int32_t ElementsCarvedPerPage()
{
    static CBucket<ElementBytes, PoolBytes, false> bucket;
    void* element = bucket.AllocBlock(false);
    int32_t carved = bucket.FreeCount() + bucket.HandedOutCount();
    bucket.FreeBlock(element);
    return carved;
}

}  // namespace

TEST_F(MemoryManagerTest, PagesCarveOneElementFewerThanThePoolBytesHold)
{
    SKIP_IN_SANITIZER_PRESET();
    EXPECT_EQ((ElementsCarvedPerPage<8, 0x20000>()), 16383);
    EXPECT_EQ((ElementsCarvedPerPage<16, 0x40000>()), 16383);
    EXPECT_EQ((ElementsCarvedPerPage<32, 0x40000>()), 8191);
    EXPECT_EQ((ElementsCarvedPerPage<64, 0x80000>()), 8191);
    EXPECT_EQ((ElementsCarvedPerPage<128, 0x80000>()), 4095);
    EXPECT_EQ((ElementsCarvedPerPage<256, 0x100000>()), 4095);
    EXPECT_EQ((ElementsCarvedPerPage<512, 0x200000>()), 4095);
    EXPECT_EQ((ElementsCarvedPerPage<16384, 0x40000>()), 15);
    EXPECT_EQ((ElementsCarvedPerPage<32768, 0x100000>()), 31);
}

TEST_F(MemoryManagerTest, AnOwnersPoolHandsOutAlignedElementsLastCarvedFirst)
{
    SKIP_IN_SANITIZER_PRESET();
    static CBucket<32768, 0x100000, false> bucket;
    std::vector<unsigned char*> elements;
    for (int i = 0; i < 32; ++i) elements.push_back(static_cast<unsigned char*>(bucket.AllocBlock(i % 2 == 0)));

    // The first page's 31 elements come down from its top; the 32nd opens a second page.
    for (int i = 1; i < 31; ++i) EXPECT_EQ(elements[i - 1] - elements[i], 32768) << i;
    EXPECT_GT(std::abs(elements[31] - elements[30]), 32768);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(elements[i]) % 32768, 0u);
        // Cleared elements are zero; the others still show the page fill past their link.
        unsigned char expected = i % 2 == 0 ? 0x00 : 0x78;
        EXPECT_EQ(elements[i][100], expected) << i;
        EXPECT_EQ(elements[i][32767], expected) << i;
    }
    EXPECT_EQ(bucket.HandedOutCount(), 32);
    EXPECT_EQ(bucket.FreeCount(), 30);
    EXPECT_EQ(bucket.FreeBytes(), 30u * 32768);

    EXPECT_TRUE(bucket.FreeBlock(elements[5]));
    EXPECT_EQ(bucket.AllocBlock(false), elements[5]);
    for (unsigned char* element : elements) EXPECT_TRUE(bucket.FreeBlock(element));
    EXPECT_EQ(bucket.HandedOutCount(), 0);
    EXPECT_EQ(bucket.FreeCount(), 62);
    EXPECT_TRUE(bucket.CheckFreeList());
}

TEST_F(MemoryManagerTest, AnOwnersPoolRefusesPointersOutsideItsPages)
{
    SKIP_IN_SANITIZER_PRESET();
    VMStackBucket& stacks = MemoryManager_VMStackBucket();
    EXPECT_EQ(&stacks, &MemoryManager_VMStackBucket());
    void* stack = stacks.AllocBlock(true);
    int32_t handedOut = stacks.HandedOutCount();

    // A grown stack comes from the manager; the pool must send it back there.
    void* grown = MM_Alloc(65536, true);
    EXPECT_FALSE(stacks.FreeBlock(grown));
    static CBucket<16, 0x100000, false> otherOwnersPool;
    EXPECT_FALSE(otherOwnersPool.FreeBlock(stack));
    EXPECT_EQ(stacks.HandedOutCount(), handedOut);
    MemoryManager_Free(grown);

    // Owners' pages are not in the manager's page table.
    EXPECT_EQ(MemoryManager_FindBucket(stack), nullptr);
    EXPECT_TRUE(stacks.FreeBlock(stack));
    EXPECT_EQ(stacks.HandedOutCount(), handedOut - 1);
}

TEST_F(MemoryManagerTest, ManagerPoolsTakeTheirElementsBackThroughFree)
{
    SKIP_IN_SANITIZER_PRESET();
    void* element = MM_Alloc(100, false);
    CBucketBase* bucket = MemoryManager_FindBucket(element);
    ASSERT_NE(bucket, nullptr);
    int32_t handedOut = bucket->HandedOutCount();
    uint64_t poolFree = MemoryManager_GetPoolFreeBytes();
    MemoryManager_Free(element);
    EXPECT_EQ(bucket->HandedOutCount(), handedOut - 1);
    EXPECT_EQ(MemoryManager_GetPoolFreeBytes(), poolFree + 128);
    EXPECT_EQ(MM_Alloc(100, false), element);  // last freed, first handed out
    MemoryManager_Free(element);
}

TEST_F(MemoryManagerTest, CheckFreeListFindsAForeignElement)
{
    SKIP_IN_SANITIZER_PRESET();
    static CBucket<64, 0x80000, false> bucket;
    void* element = bucket.AllocBlock(false);
    bucket.FreeBlock(element);
    EXPECT_TRUE(bucket.CheckFreeList());

    // Point the free list's head at an element outside every page, then undo it.
    void* foreign[1] = {nullptr};
    void* link;
    std::memcpy(&link, element, sizeof link);
    void* corrupt = foreign;
    std::memcpy(element, &corrupt, sizeof corrupt);
    EXPECT_FALSE(bucket.CheckFreeList());
    std::memcpy(element, &link, sizeof link);
    EXPECT_TRUE(bucket.CheckFreeList());
}

// A free asks a cache of recently found pages before the page table; a remembered page must not
// answer for the bytes around it.
TEST_F(MemoryManagerTest, APageAnswersForItsOwnBytesOnly)
{
    SKIP_IN_SANITIZER_PRESET();
    char* element = static_cast<char*>(MM_Alloc(8, false));
    CBucketBase* bucket = MemoryManager_FindBucket(element);
    ASSERT_NE(bucket, nullptr);
    // The page is a large block of the manager: its header lies 16 bytes in front of the first
    // element slot, and every large block starts on a 16-byte boundary.
    char* page = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(element) & ~uintptr_t{15});
    while (!MemoryManager_IsValidBlock(page)) page -= 16;
    constexpr uint64_t kPageBytes = 16 + 0x20000 + 8;
    EXPECT_EQ(MemoryManager_FindBucket(page), bucket);
    EXPECT_EQ(MemoryManager_FindBucket(page + kPageBytes - 1), bucket);
    EXPECT_EQ(MemoryManager_FindBucket(page + kPageBytes), nullptr);
    EXPECT_EQ(MemoryManager_FindBucket(page - 1), nullptr);
    EXPECT_EQ(MemoryManager_FindBucket(element), bucket);
    MemoryManager_Free(element);
}
