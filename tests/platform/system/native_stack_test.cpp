#include "platform/system/native_stack.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Whether the bounds hold a local of this call, which lies on the calling thread's stack.
bool BoundsHoldThisFrame(const NativeStackBounds& bounds)
{
    int local = 0;
    const uintptr_t at = reinterpret_cast<uintptr_t>(&local);
    return bounds.size > 0 && at < bounds.top && at >= bounds.top - bounds.size;
}

}  // namespace

// The bounds are kept once per thread: a thread asking after another gets its own stack, and the
// first thread gets its own answer again.
TEST(NativeStack, EachThreadGetsItsOwnStackAndTheSameAnswerAgain)
{
    const NativeStackBounds mine = NativeStack_OfThisThread();
    EXPECT_TRUE(BoundsHoldThisFrame(mine));
    NativeStackBounds theirs;
    bool theirsHoldTheirFrame = false;
    std::thread other([&] {
        theirs = NativeStack_OfThisThread();
        theirsHoldTheirFrame = BoundsHoldThisFrame(theirs);
    });
    other.join();
    EXPECT_TRUE(theirsHoldTheirFrame);
    EXPECT_NE(theirs.top, mine.top);
    const NativeStackBounds again = NativeStack_OfThisThread();
    EXPECT_EQ(again.top, mine.top);
    EXPECT_EQ(again.size, mine.size);
}
