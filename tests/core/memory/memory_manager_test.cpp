/*
 * Exercises the manager's C-style calls and looks at each block from several sides: its bytes, the
 * pool it came from or its validity as a large block, and the large-block figures. Tests of
 * clearing first dirty and free memory, so that the block under test is likely to land on non-zero
 * bytes. Failure tests install a handler and compare what it recorded with the captured standard
 * output. The last test lets four threads churn blocks at once and then checks that the pools'
 * counts and free lists have returned to their starting state.
 */
#include "core/memory/memory_manager.h"
#include "core/memory/memory_pools.h"
#include "core/memory/memory_test_support.h"
#include "platform/system/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// Impossible requests must come back as null rather than stop the sanitizer.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Returns true for a size of zero, which the resize tests rely on when a block shrinks and nothing
// has grown.
bool AllZero(const void* block, uint64_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    for (uint64_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Leaves recently freed memory dirty, so that a later clear has something to clear.
void DirtyAndFree(uint64_t size, uint64_t alignment = 0)
{
    // An alignment of zero selects the plain allocation; any other value goes to the aligned one.
    void* block = alignment ? MemoryManager_AllocAligned(size, alignment, __FILE__, __LINE__, false) : MM_Alloc(size, false);
    std::memset(block, 0xA5, size);
    MemoryManager_Free(block);
}

// Compares the live figures and leaves out the peak, which stays raised after a free. Tests write
// EXPECT_TRUE(a == b) because gtest's own templates would not find an operator declared in this
// unnamed namespace.
bool operator==(const MemoryStats& a, const MemoryStats& b)
{
    return a.largeBytes == b.largeBytes && a.largeBlocks == b.largeBlocks;
}

}  // namespace

// One request size and the pool element size expected to serve it.
struct SizeClassCase {
    uint64_t size;
    uint64_t elementSize;  // 0: a large block
};

// gtest finds this by its name and uses it to show the parameter in place of a raw byte dump.
void PrintTo(const SizeClassCase& c, std::ostream* out)
{
    *out << c.size << " bytes";
}

class MemoryManagerSizeClass : public MemoryManagerTest, public testing::WithParamInterface<SizeClassCase> {};

TEST_P(MemoryManagerSizeClass, TakesThePoolOfTheSmallestFittingElementOrALargeBlock)
{
    SKIP_IN_SANITIZER_PRESET();
    const SizeClassCase& c = GetParam();
    // Pools hand out the last freed element first, so the cleared request below should receive the
    // element dirtied here.
    DirtyAndFree(c.size);
    // Taken after the dirtying, so that only the block under test separates the two sets of
    // figures.
    MemoryStats before = MemoryManager_GetStats();
    void* block = MM_Alloc(c.size, true);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllZero(block, c.size));
    CBucketBase* bucket = MemoryManager_FindBucket(block);
    if (c.elementSize) {
        ASSERT_NE(bucket, nullptr);
        EXPECT_EQ(bucket->ElementSize(), c.elementSize);
        // A pool element is aligned to its own size: a 100-byte request gets a 128-byte element on
        // a 128-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.elementSize, 0u);
        // Validity in this sense belongs to large blocks; a live pool element answers false.
        EXPECT_FALSE(MemoryManager_IsValidBlock(block));
    } else {
        EXPECT_EQ(bucket, nullptr);
        EXPECT_TRUE(MemoryManager_IsValidBlock(block));
        MemoryStats during = MemoryManager_GetStats();
        // The count grows by exactly the requested size, so the manager's own bytes around the
        // block must not be included.
        EXPECT_EQ(during.largeBytes, before.largeBytes + static_cast<int64_t>(c.size));
        EXPECT_EQ(during.largeBlocks, before.largeBlocks + 1);
        EXPECT_GE(during.largeBytesPeak, during.largeBytes);
    }
    MemoryManager_Free(block);
    EXPECT_TRUE(MemoryManager_GetStats() == before);
}

// The sizes sit on both sides of the limits. Pools serve up to 512 bytes, 513 to 16383 become
// large blocks, and 16384 has a pool of its own: 9 gives 16, 257 gives 512, 16385 is large again.
INSTANTIATE_TEST_SUITE_P(Sizes, MemoryManagerSizeClass,
                         testing::Values(SizeClassCase{1, 8}, SizeClassCase{8, 8}, SizeClassCase{9, 16}, SizeClassCase{16, 16},
                                         SizeClassCase{17, 32}, SizeClassCase{100, 128}, SizeClassCase{256, 256},
                                         SizeClassCase{257, 512}, SizeClassCase{512, 512}, SizeClassCase{513, 0},
                                         SizeClassCase{16383, 0}, SizeClassCase{16384, 16384}, SizeClassCase{16385, 0},
                                         SizeClassCase{100000, 0}));

// A reset peak counts only what is taken after it: a large block taken and freed before it leaves
// no trace, one taken after it raises the peak by its size, and freeing it lowers the count but
// not the peak.
TEST_F(MemoryManagerTest, AResetPeakCountsOnlyWhatIsTakenAfterIt)
{
    SKIP_IN_SANITIZER_PRESET();
    // One mebibyte is more than the 100000 bytes taken later, so a peak that survived the reset
    // would be too high for the last check.
    void* earlier = MM_Alloc(1 << 20, false);
    ASSERT_NE(earlier, nullptr);
    MemoryManager_Free(earlier);
    MemoryManager_ResetPeak();
    const MemoryStats reset = MemoryManager_GetStats();
    // A reset brings the peak down to what is in use now, not to zero.
    EXPECT_EQ(reset.largeBytesPeak, reset.largeBytes);
    void* later = MM_Alloc(100000, false);
    ASSERT_NE(later, nullptr);
    MemoryManager_Free(later);
    const MemoryStats after = MemoryManager_GetStats();
    EXPECT_EQ(after.largeBytes, reset.largeBytes);
    EXPECT_EQ(after.largeBytesPeak, reset.largeBytes + 100000);
}

TEST_F(MemoryManagerTest, ZeroBytesYieldNullAndTouchNothing)
{
    MemoryStats before = MemoryManager_GetStats();
    // A request for zero bytes is not a failure, yet it yields null, so callers can't tell the two
    // apart by the pointer alone.
    EXPECT_EQ(MM_Alloc(0, true), nullptr);
    EXPECT_EQ(MemoryManager_AllocAligned(0, 64, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(MemoryManager_AllocArray(0, 16), nullptr);
    // Freeing null does nothing, which lets callers free the result of an empty request without a
    // test.
    MemoryManager_Free(nullptr);
    EXPECT_TRUE(MemoryManager_GetStats() == before);
}

TEST_F(MemoryManagerTest, StrDupCopiesTheTextWithItsTerminator)
{
    char* copy = MemoryManager_StrDup("zorove");
    EXPECT_STREQ(copy, "zorove");
    MemoryManager_Free(copy);
}

TEST_F(MemoryManagerTest, ReallocWithinAPoolElementKeepsThePointerAndBeyondItMoves)
{
    SKIP_IN_SANITIZER_PRESET();
    // Ten bytes take a 16-byte element, so growing to 16 stays in place while 17 needs the 32-byte
    // pool.
    char* block = static_cast<char*>(MM_Alloc(10, true));
    std::memcpy(block, "abcdefghij", 10);
    EXPECT_EQ(MM_Realloc(block, 16), block);
    char* moved = static_cast<char*>(MM_Realloc(block, 17));
    EXPECT_NE(moved, block);
    EXPECT_EQ(MemoryManager_FindBucket(moved)->ElementSize(), 32u);
    EXPECT_EQ(std::memcmp(moved, "abcdefghij", 10), 0);
    // Only 17 bytes were asked for, but the check runs to the end of the 32-byte element: the
    // spare bytes must be cleared too.
    EXPECT_TRUE(AllZero(moved + 16, 16));
    MemoryManager_Free(moved);
}

TEST_F(MemoryManagerTest, ReallocKeepsTheContentsAndClearsWhatGrows)
{
    // Grow a large block, shrink it into a pool element, then grow it again: every byte beyond
    // what the block held reads as zero, however dirty the memory was before.
    DirtyAndFree(1000);
    // Both sizes are dirtied, since the first allocation and the grown block may come from
    // different places in the heap.
    DirtyAndFree(3000);
    std::vector<unsigned char> pattern(1000);
    // Neighbouring bytes differ (1, 8, 15 and so on), so contents copied to a shifted position
    // would not compare equal.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<unsigned char>(i * 7 + 1);
    unsigned char* block = static_cast<unsigned char*>(MM_Alloc(1000, false));
    std::memcpy(block, pattern.data(), 1000);

    // The block was taken uncleared, yet the 2000 bytes gained here must read as zero: clearing
    // belongs to the resize, not to the first allocation.
    block = static_cast<unsigned char*>(MM_Realloc(block, 3000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, pattern.data(), 1000), 0);
    EXPECT_TRUE(AllZero(block + 1000, 2000));

    // Ten bytes land in a 16-byte element with six spare bytes. Growing to 20 moves to a 32-byte
    // element, and whatever lay in those six bytes must not show up as contents.
    block = static_cast<unsigned char*>(MM_Realloc(block, 10));
    ASSERT_NE(block, nullptr);
    block = static_cast<unsigned char*>(MM_Realloc(block, 20));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, pattern.data(), 10), 0);
    EXPECT_TRUE(AllZero(block + 10, 10));

    // This form updates the caller's pointer itself; a size of zero frees the block and leaves the
    // pointer null.
    MemoryManager_ReallocPtr(block, 0, __FILE__, __LINE__);
    EXPECT_EQ(block, nullptr);
}

TEST_F(MemoryManagerTest, ALargeBlockResizedLargeStaysOneRecordedBlock)
{
    // Small to large, within the C heap and into and out of pages of their own: each step keeps
    // the bytes, clears what grows, and leaves one guarded block counted at its new size.
    SKIP_IN_SANITIZER_PRESET();
    // Dirties as much memory as the largest step uses, so that growth into reused memory would
    // show bytes that were not cleared.
    DirtyAndFree(8u << 20);
    unsigned char* block = static_cast<unsigned char*>(MM_Alloc(600, false));
    std::memset(block, 0x5A, 600);
    uint64_t held = 600;
    // The sizes run 600, 3000, 200000, 8 MiB, 5000, 700. All lie outside the pools' range, so the
    // block stays large from start to end.
    for (uint64_t size : {3000ull, 200000ull, 8ull << 20, 5000ull, 700ull}) {
        SCOPED_TRACE(size);
        MemoryStats before = MemoryManager_GetStats();
        block = static_cast<unsigned char*>(MM_Realloc(block, size));
        MemoryStats after = MemoryManager_GetStats();
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(MemoryManager_IsValidBlock(block));
        // The resize must replace the record of the block: an extra record or a lost one would
        // change this count.
        EXPECT_EQ(after.largeBlocks, before.largeBlocks);
        // Signed arithmetic, because a step may shrink: 600 to 3000 adds 2400, while 5000 to 700
        // adds -4300.
        EXPECT_EQ(after.largeBytes - before.largeBytes, static_cast<int64_t>(size) - static_cast<int64_t>(held));
        // Only the smaller of the two sizes survives a step. When shrinking, kept equals size and
        // the check for cleared bytes covers nothing.
        uint64_t kept = std::min(held, size);
        for (uint64_t i = 0; i < kept; ++i) ASSERT_EQ(block[i], 0x5A);
        EXPECT_TRUE(AllZero(block + kept, size - kept));
        // The whole new size is filled again, so that the next step checks the bytes gained in
        // this one as well.
        std::memset(block, 0x5A, size);
        held = size;
    }
    MemoryStats before = MemoryManager_GetStats();
    MemoryManager_Free(block);
    EXPECT_EQ(MemoryManager_GetStats().largeBlocks, before.largeBlocks - 1);
}

// The uncleared form moves a block through the same steps, from nothing, and keeps what the block
// held at each; only the clearing of what grows is left out.
TEST_F(MemoryManagerTest, AnUnclearedReallocKeepsTheContentsAtEachStep)
{
    // Starting from null, this acts as a plain allocation.
    unsigned char* block = static_cast<unsigned char*>(MemoryManager_ReallocUncleared(nullptr, 40));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 40);
    uint64_t held = 40;
    // The sizes lead from a pool element to large blocks and back into pools, so contents are
    // copied across that border in both directions.
    for (uint64_t size : {100ull, 3000ull, 200000ull, 8ull << 20, 5000ull, 300ull, 20ull}) {
        SCOPED_TRACE(size);
        block = static_cast<unsigned char*>(MemoryManager_ReallocUncleared(block, size));
        ASSERT_NE(block, nullptr);
        for (uint64_t i = 0, kept = std::min(held, size); i < kept; ++i) ASSERT_EQ(block[i], 0x5A);
        std::memset(block, 0x5A, size);
        held = size;
    }
    // A size of zero frees the block and returns null, as in the clearing form.
    EXPECT_EQ(MemoryManager_ReallocUncleared(block, 0), nullptr);
}

TEST_F(MemoryManagerTest, ReallocOfNullAllocatesClearedAndOfZeroFrees)
{
    SKIP_IN_SANITIZER_PRESET();
    MemoryStats before = MemoryManager_GetStats();
    // A null block makes this an allocation, and all 2000 bytes count as growth, so all of them
    // must be zero.
    void* block = MM_Realloc(nullptr, 2000);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllZero(block, 2000));
    EXPECT_EQ(MemoryManager_GetStats().largeBlocks, before.largeBlocks + 1);
    // Besides the null result, the figures below must be back at their start, which shows that the
    // block was freed and not just forgotten.
    EXPECT_EQ(MemoryManager_Resize(block, 0), nullptr);
    EXPECT_TRUE(MemoryManager_GetStats() == before);
}

TEST_F(MemoryManagerTest, ReallocOfAnAlignedBlockKeepsItsBytes)
{
    // An aligned pointer may lie some way inside the block that holds it. The resize has to copy
    // from the aligned address, not from the start of that block.
    unsigned char* block = static_cast<unsigned char*>(MemoryManager_AllocAligned(100, 256, __FILE__, __LINE__, true));
    std::memset(block, 0x3C, 100);
    block = static_cast<unsigned char*>(MM_Realloc(block, 5000));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0x3C);
    MemoryManager_Free(block);
}

// Combines the manager's fixture with the alignment under test as its parameter.
class MemoryManagerAligned : public MemoryManagerTest, public testing::WithParamInterface<uint64_t> {};

TEST_P(MemoryManagerAligned, ClearedBlockIsAlignedZeroedAndFreedWhole)
{
    uint64_t alignment = GetParam();
    // The size is 1000 bytes plus the furthest an address may have to move up to reach the
    // boundary: 5095 bytes for an alignment of 4096.
    DirtyAndFree(1000 + alignment - 1);
    MemoryStats before = MemoryManager_GetStats();
    void* block = MemoryManager_AllocAligned(1000, alignment, __FILE__, __LINE__, true);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    EXPECT_TRUE(AllZero(block, 1000));
    EXPECT_TRUE(MemoryManager_IsValidBlock(block));
    EXPECT_EQ(MemoryManager_FindBucket(block), nullptr);
    // The plain free takes aligned blocks too; callers need not remember how a block was obtained.
    MemoryManager_Free(block);
    EXPECT_TRUE(MemoryManager_GetStats() == before);
}

// One is a power of two and so a valid alignment, met by every address.
INSTANTIATE_TEST_SUITE_P(Alignments, MemoryManagerAligned, testing::Values(1, 8, 16, 32, 128, 4096));

TEST_F(MemoryManagerTest, AlignmentsThatAreNotPowersOfTwoAreRefused)
{
    // Zero, 3 and 48 are not powers of two. The last value is one, but it needs 33 bits and is
    // refused as well.
    for (uint64_t alignment : {0ull, 3ull, 48ull, 1ull << 32})
        EXPECT_EQ(MemoryManager_AllocAligned(64, alignment, __FILE__, __LINE__, true), nullptr) << alignment;
}

TEST_F(MemoryManagerTest, GuardsAndMarkersDecideValidity)
{
    SKIP_IN_SANITIZER_PRESET();
    EXPECT_FALSE(MemoryManager_IsValidBlock(nullptr));

    // 600 bytes is past the 512-byte pool, so this is a large block with guard words in front of
    // it.
    unsigned char* large = static_cast<unsigned char*>(MM_Alloc(600, true));
    ASSERT_TRUE(MemoryManager_IsValidBlock(large));
    // Only the pointer that was handed out is valid, not one further inside the same block.
    EXPECT_FALSE(MemoryManager_IsValidBlock(large + 16));
    unsigned char saved = large[-16];
    // Flipping every bit is certain to change the byte, whatever the guard holds. It is put back
    // afterwards, so that the free finds the block intact.
    large[-16] ^= 0xFF;  // an underrun into the guard
    EXPECT_FALSE(MemoryManager_IsValidBlock(large));
    large[-16] = saved;
    EXPECT_TRUE(MemoryManager_IsValidBlock(large));
    MemoryManager_Free(large);
    // The pointer is now stale, so the answer must not depend on the old guard words still being
    // in memory.
    EXPECT_FALSE(MemoryManager_IsValidBlock(large));

    // Only a pointer inside its block carries the marker; a block the C heap already put on the
    // boundary has none, so blocks are taken until one has it.
    std::vector<void*> onTheBoundary;
    unsigned char* aligned = nullptr;
    // Blocks without a marker are held until the loop ends; freed at once, the same address could
    // come back on every try. The limit of 16 ends the search if none carries the marker.
    while (aligned == nullptr && onTheBoundary.size() < 16) {
        auto* block = static_cast<unsigned char*>(MemoryManager_AllocAligned(64, 4096, __FILE__, __LINE__, false));
        uint32_t marker = 0;
        // The marker occupies the eight bytes' first half in front of the aligned pointer; memcpy
        // reads it without aliasing trouble.
        std::memcpy(&marker, block - 8, sizeof marker);
        if (marker == 0x1234ABCDu) aligned = block;
        else onTheBoundary.push_back(block);
    }
    // Freed before the assertion, which would leave the test at once and leak them.
    for (void* block : onTheBoundary) MemoryManager_Free(block);
    ASSERT_NE(aligned, nullptr);
    ASSERT_TRUE(MemoryManager_IsValidBlock(aligned));
    saved = aligned[-8];
    // The guard words and the marker are checked separately, so one damaged marker byte is enough
    // to make the block invalid.
    aligned[-8] ^= 0xFF;  // the marker
    EXPECT_FALSE(MemoryManager_IsValidBlock(aligned));
    aligned[-8] = saved;
    EXPECT_TRUE(MemoryManager_IsValidBlock(aligned));
    MemoryManager_Free(aligned);
}

TEST_F(MemoryManagerTest, ForeignPointersAreNeverReadInFront)
{
    SKIP_IN_SANITIZER_PRESET();
    // glibc serves a 1 MiB block from its own mapping, 16 bytes in: reading the guard words in
    // front of it would fault.
    void* mapped = std::calloc(1, 1 << 20);
    EXPECT_FALSE(MemoryManager_IsValidBlock(mapped));
    // A foreign pointer belongs to no pool, so the lookup gives null as it does for a large block.
    EXPECT_EQ(MemoryManager_FindBucket(mapped), nullptr);
    std::free(mapped);
}

#if defined(NDEBUG) && !defined(ZOROVE_SANITIZE)
TEST_F(MemoryManagerTest, FreeingCLibraryBlocksPassesThemToFreeUntouched)
{
    MemoryStats before = MemoryManager_GetStats();
    // The two sizes cover both ways the C library may serve a request: a small one from its heap
    // and a large one from a mapping of its own.
    MemoryManager_Free(std::malloc(24));
    MemoryManager_Free(std::malloc(1 << 20));
    EXPECT_TRUE(MemoryManager_GetStats() == before);
}

TEST_F(MemoryManagerTest, ReallocatingAForeignBlockStopsTheProgram)
{
    // The threadsafe style runs the test program anew for the child process instead of continuing
    // in a plain fork, which matters once other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A free can be passed on to the C library, but a resize of a block the manager did not hand
    // out ends in an abort.
    EXPECT_EXIT(MM_Realloc(std::malloc(24), 100), testing::KilledBySignal(SIGABRT), "");
}
#endif

namespace {

// The name is kept as a string of its own, so it stays readable after the callback has returned.
struct ReportedFigure {
    std::string name;
    int64_t value;
};

// The user pointer comes back unchanged from MemoryManager_DumpStats and leads to the vector that
// gathers the figures.
void CollectFigure(void* userData, const char* name, int64_t value)
{
    static_cast<std::vector<ReportedFigure>*>(userData)->push_back({name, value});
}

}  // namespace

TEST_F(MemoryManagerTest, DumpStatsReportsTheNonZeroFiguresInOrder)
{
    void* block = MM_Alloc(300000, false);
    std::vector<ReportedFigure> figures;
    testing::internal::CaptureStdout();
    // With the last argument true the figures go to the callback alone, and nothing may be
    // printed.
    MemoryManager_DumpStats(CollectFigure, &figures, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    std::vector<std::string> order = {"totalUsed", "free", "peakUsage"};
    // The position in the expected order only moves forward. A figure may be missing, but one that
    // comes too late runs the position to the end: "totalUsed" after "free" fails.
    size_t next = 0;
    for (const ReportedFigure& figure : figures) {
        while (next < order.size() && order[next] != figure.name) ++next;
        ASSERT_LT(next, order.size()) << figure.name << " out of order or unknown";
        EXPECT_NE(figure.value, 0);
    }
    int64_t used, free, peak;
    MemoryManager_GetHeapUsage(&used, &free, &peak);
    // Two of the heap figures come from the manager's own counts: free is what the pools hold
    // ready, and peak covers large blocks only.
    EXPECT_EQ(free, static_cast<int64_t>(MemoryManager_GetPoolFreeBytes()));
    EXPECT_EQ(peak, MemoryManager_GetStats().largeBytesPeak);
#ifndef ZOROVE_SANITIZE
    // The block held here is large and still in use, so the peak must include at least its 300000
    // bytes.
    EXPECT_GE(peak, 300000);
    ASSERT_FALSE(figures.empty());
    EXPECT_EQ(figures.front().name, "totalUsed");
    EXPECT_EQ(figures.back().name, "peakUsage");
#endif
#if !defined(ZOROVE_SANITIZE) && !defined(__SANITIZE_THREAD__)
    // The C heap's figures, which miss the blocks of the thread sanitizer's own allocator.
    EXPECT_GE(used, 300000);
#endif
    MemoryManager_Free(block);
}

TEST_F(MemoryManagerTest, DumpStatsPrintsTheFiguresOnTheErrorConsole)
{
    void* block = MM_Alloc(300000, false);
    testing::internal::CaptureStdout();
    MemoryManager_DumpStats(nullptr, nullptr, false);
    std::string printed = testing::internal::GetCapturedStdout();
    // Freed before the lines are parsed, because a failed assertion below leaves the test at once.
    MemoryManager_Free(block);

    std::vector<std::string> labels;
    // Each line must end in a newline; text left without one fails the assertion inside the loop.
    for (size_t start = 0, end; start < printed.size(); start = end + 1) {
        end = printed.find('\n', start);
        ASSERT_NE(end, std::string::npos) << printed;
        std::string line = printed.substr(start, end - start);
        char label[32];
        long long value;
        unsigned long long hex;
        double megabytes;
        // The label pattern accepts spaces, so it also takes the one before the equals sign: "Free
        // memory " has 12 characters, and the last is cut off below.
        ASSERT_EQ(std::sscanf(line.c_str(), "%31[A-Za-z ] = %lld (0x%llx) bytes %lfMB", label, &value, &hex, &megabytes), 4) << line;
        EXPECT_EQ(static_cast<unsigned long long>(value), hex) << line;
        // The tolerance leaves room for a megabyte figure rounded to two decimals, which is off by
        // at most 0.005.
        EXPECT_NEAR(megabytes, value / 1048576.0, 0.006) << line;
        EXPECT_NE(value, 0) << line;
        labels.emplace_back(label, std::strlen(label) - 1);  // without the space before '='
    }
    for (const std::string& label : labels) EXPECT_TRUE(label == "Total memory used" || label == "Free memory" || label == "Peak memory used") << label;
#ifndef ZOROVE_SANITIZE
    EXPECT_EQ(labels.front(), "Total memory used");
    EXPECT_EQ(labels.back(), "Peak memory used");
#endif
}

namespace {

// The handler receives only the message, so what it saw has to be kept outside it. Tests reset the
// call count before they install the handler.
std::string handledMessage;
int handlerCalls = 0;

void RecordFailure(const char* message)
{
    handledMessage = message;
    ++handlerCalls;
}

// Carries the request to the thread and the result back. The main thread reads it after the join.
struct ThreadAllocation {
    uint64_t size;
    void* result;
};

uint32_t AllocateOnThread(ThreadRecord* record)
{
    ThreadAllocation* allocation = reinterpret_cast<ThreadAllocation*>(record->argument);
    allocation->result = MM_Alloc(allocation->size, true);
    return 0;
}

}  // namespace

TEST_F(MemoryManagerTest, FailureWithoutHandlerIsSilent)
{
    testing::internal::CaptureStdout();
    // Without a handler, a failure on the main thread shows only in the null result.
    EXPECT_EQ(MM_Alloc(ImpossibleSize(), true), nullptr);
    EXPECT_EQ(MemoryManager_AllocArray(uint64_t{1} << 40, uint64_t{1} << 40), nullptr);  // the product overflows
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MemoryManagerTest, FailureOnTheMainThreadGoesToTheHandler)
{
    handlerCalls = 0;
    MemoryManager_SetFailureHandler(RecordFailure);
    testing::internal::CaptureStdout();
    EXPECT_EQ(MM_Alloc(ImpossibleSize(), false), nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(handlerCalls, 1);
    // The size in the message is 2^62, the value of ImpossibleSize().
    EXPECT_EQ(handledMessage, "Memory allocation failed: Attempting to allocate 4611686018427387904 bytes\n");
    // A handler takes the place of the printed message; the two never both report this failure.
    EXPECT_EQ(printed.find("Memory allocation failed"), std::string::npos);
}

TEST_F(MemoryManagerTest, FailedReallocReportsAndKeepsTheOldBlock)
{
    handlerCalls = 0;
    MemoryManager_SetFailureHandler(RecordFailure);
    char* block = static_cast<char*>(MM_Alloc(700, true));
    std::memcpy(block, "kept", 5);
    // The result is not assigned to block: on failure the old block still belongs to the caller,
    // and overwriting the pointer would lose it.
    EXPECT_EQ(MM_Realloc(block, ImpossibleSize()), nullptr);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_STREQ(block, "kept");
    MemoryManager_Free(block);
}

TEST_F(MemoryManagerTest, FailureOnAnotherThreadIsPrintedNotHandled)
{
    handlerCalls = 0;
    MemoryManager_SetFailureHandler(RecordFailure);
    // The result starts as a non-null address, so finding null later proves that the thread ran
    // and its request failed.
    ThreadAllocation allocation{ImpossibleSize(), &allocation};
    ThreadRecord record;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ThreadStart(&record, AllocateOnThread, reinterpret_cast<uint64_t>(&allocation), "Allocator", ThreadPriority_Normal));
    // The join must come before the output and the result are read, as the thread writes both.
    ThreadJoin(&record);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(allocation.result, nullptr);
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_NE(printed.find("Memory allocation failed: Attempting to allocate 4611686018427387904 bytes\n"), std::string::npos) << printed;
}

namespace {

// Sizes on both sides of the pool limits, so threads meet in the same pools and among the large
// blocks. None is zero, which HoldsTag needs when it looks at the last byte.
constexpr uint64_t kStressSizes[] = {1, 8, 9, 16, 17, 64, 100, 256, 512, 513, 4000, 16383, 16384, 16385, 70000};
constexpr int kStressSlots = 64;
constexpr int kStressRounds = 10000;

// Each thread writes only its own entry, and the main thread reads it after the join, so no lock
// is needed.
struct StressThread {
    unsigned char tag;
    bool intact;
};

struct StressSlot {
    unsigned char* block;
    uint64_t size;
};

// Sparse but spread: a block handed to two owners at once fails this for one of them.
bool HoldsTag(const StressSlot& slot, unsigned char tag)
{
    // Checks every 61st byte, about 1150 reads for the largest size of 70000; the last byte is
    // checked separately.
    for (uint64_t i = 0; i < slot.size; i += 61) {
        if (slot.block[i] != tag) return false;
    }
    return slot.block[slot.size - 1] == tag;
}

// Replaces the blocks in 64 slots at random, filling each with the thread's tag and checking the
// tag before the block is given up. A foreign byte means that two threads held the same memory.
uint32_t Churn(ThreadRecord* record)
{
    StressThread* thread = reinterpret_cast<StressThread*>(record->argument);
    StressSlot slots[kStressSlots] = {};
    // The tag enters the seed, so each thread follows its own sequence, the same on every run.
    uint32_t seed = thread->tag * 2654435761u + 1;
    for (int round = 0; round < kStressRounds; ++round) {
        seed = seed * 1664525u + 1013904223u;
        StressSlot& slot = slots[(seed >> 8) % kStressSlots];
        uint64_t size = kStressSizes[(seed >> 16) % std::size(kStressSizes)];
        if (slot.block && !HoldsTag(slot, thread->tag)) thread->intact = false;
        // The top three bits choose the step: one in eight resizes, one in eight takes an aligned
        // block, and the other six free and allocate anew.
        switch (seed >> 29) {
        case 0:
            // An empty slot holds null, which the resize treats as a new allocation.
            slot.block = static_cast<unsigned char*>(MM_Realloc(slot.block, size));
            break;
        case 1:
            MemoryManager_Free(slot.block);
            slot.block = static_cast<unsigned char*>(MemoryManager_AllocAligned(size, 64, __FILE__, __LINE__, false));
            break;
        default:
            MemoryManager_Free(slot.block);
            slot.block = static_cast<unsigned char*>(MM_Alloc(size, (seed & 1) != 0));
            break;
        }
        slot.size = size;
        std::memset(slot.block, thread->tag, size);
    }
    // The remaining blocks are checked and freed, so the pools can return to their earlier counts.
    for (StressSlot& slot : slots) {
        if (slot.block && !HoldsTag(slot, thread->tag)) thread->intact = false;
        MemoryManager_Free(slot.block);
    }
    return 0;
}

}  // namespace

TEST_F(MemoryManagerTest, ThreadsAllocateAndFreeConcurrentlyWithoutSharingBlocks)
{
    std::vector<std::pair<CBucketBase*, int32_t>> pools;
    pools.reserve(std::size(kStressSizes));  // its own block must not change pools while they are sampled
    for (uint64_t size : kStressSizes) {
        void* sample = MM_Alloc(size, false);
        // The sample is still handed out when the count is read, so one is taken off to get the
        // count without it. Sizes that share a pool, such as 1 and 8, record it twice with the
        // same figure.
        if (CBucketBase* bucket = MemoryManager_FindBucket(sample)) pools.emplace_back(bucket, bucket->HandedOutCount() - 1);
        MemoryManager_Free(sample);
    }

    StressThread threads[4];
    ThreadRecord records[4];
    for (int i = 0; i < 4; ++i) {
        // The tags are 0x11, 0x22, 0x33 and 0x44, so a byte written by another thread is
        // recognised.
        threads[i] = {static_cast<unsigned char>(0x11 * (i + 1)), true};
        ASSERT_TRUE(ThreadStart(&records[i], Churn, reinterpret_cast<uint64_t>(&threads[i]), "Churn", ThreadPriority_Normal));
    }
    for (ThreadRecord& record : records) ThreadJoin(&record);

    for (const StressThread& thread : threads) EXPECT_TRUE(thread.intact) << "thread " << int(thread.tag);
    for (const auto& [bucket, handedOut] : pools) {
        EXPECT_EQ(bucket->HandedOutCount(), handedOut) << bucket->ElementSize();
        // A matching count could still hide a damaged list, so the links are checked as well.
        EXPECT_TRUE(bucket->CheckFreeList()) << bucket->ElementSize();
    }
}
