#include "core/streams/buffer_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A producer thread creating buffers grows the table while the main thread looks buffers up.
TEST(BufferTable, LookupsRunWhileAnotherThreadCreates)
{
    Buffer_FreeAll();
    const int32_t first = Buffer_Create(8, BufferKind_Fixed, 1);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < 500; ++i) Buffer_Create(1, BufferKind_Grow, 1);
        done = true;
    });
    int64_t lookups = 0, misses = 0;
    // At least one lookup, however fast the producer ends on a loaded machine.
    do {
        misses += Buffer_Get(first) == nullptr;
        ++lookups;
    } while (!done);
    producer.join();
    EXPECT_EQ(misses, 0);
    int32_t highest = 0, capacity = 0;
    EXPECT_EQ(Buffer_CountInUse(&highest, &capacity), 501);
    EXPECT_EQ(highest, 500);
    EXPECT_GE(capacity, 512);
    EXPECT_GT(lookups, 0);
    Buffer_FreeAll();
    EXPECT_EQ(Buffer_Get(first), nullptr);
}
