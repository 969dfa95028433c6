// The profiler's call tree on a scripted clock: nesting, the overhead left out and never driving a
// duration below 0, an End without a Begin, and the node limit of the per-frame records.
#include "core/runtime/profiler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int64_t> Ticks;
size_t nextTick = 0;
int64_t lastTick = 0;

// The scripted readings in order, then the last one for ever.
int64_t ScriptedClock()
{
    if (nextTick < Ticks.size()) lastTick = Ticks[nextTick++];
    return lastTick;
}

class ProfilerTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ticks.clear();
        nextTick = 0;
        lastTick = 1000;
        Profiler::SetClock(ScriptedClock);
        Profiler::Init("unused.txt", 0, false);
    }
    void TearDown() override
    {
        Profiler::Free();
        Profiler::SetClock(nullptr);
    }
    static const ProfileNode& Node(int32_t index) { return Profiler::State().nodes[size_t(index)]; }
};

TEST_F(ProfilerTree, NestedSectionsHangUnderTheirParentAndRepeatOneNode)
{
    Profiler::FrameBegin();
    ASSERT_TRUE(ProfilerActive);
    for (int repeat = 0; repeat < 2; ++repeat) {
        Profiler::Begin(ProfileKind_Section, ProfileSection_HandleStep);
        Profiler::Begin(ProfileKind_Builtin, 5);
        Profiler::End();
        Profiler::End();
    }
    Profiler::Begin(ProfileKind_Builtin, 5);
    Profiler::End();
    Profiler::FrameEnd();
    const auto& nodes = Profiler::State().nodes;
    ASSERT_EQ(nodes.size(), 4u) << "root, step, builtin under step, builtin under root";
    EXPECT_EQ(Node(1).calls, 2);
    EXPECT_EQ(Node(2).calls, 2);
    EXPECT_EQ(Node(Node(1).firstChild).key, Node(2).key);
    EXPECT_EQ(Node(1).nextSibling, 3);
    EXPECT_EQ(Profiler::State().frames, 1);
}

TEST_F(ProfilerTree, OverheadLargerThanTheSectionGivesZeroNotAWrappedCount)
{
    Profiler::FrameBegin();
    // Begin reads 100 then 300 (an overhead of 200); End reads 150.
    Ticks = {100, 300, 150};
    nextTick = 0;
    Profiler::Begin(ProfileKind_Builtin, 1);
    Profiler::End();
    EXPECT_EQ(Node(1).total, 0);
    EXPECT_EQ(Node(1).calls, 1);
}

TEST_F(ProfilerTree, AnEndWithoutABeginChangesNothing)
{
    Profiler::FrameBegin();
    Profiler::End();
    EXPECT_EQ(Profiler::State().nodes.size(), 1u);
}

TEST_F(ProfilerTree, SectionsPastTheNodeLimitCountInTheirParent)
{
    Profiler::FrameBegin();
    Profiler::Begin(ProfileKind_Section, ProfileSection_HandleStep);
    for (int32_t id = 0; id < kProfileNodeLimit + 100; ++id) {
        Profiler::Begin(ProfileKind_Builtin, id);
        Profiler::End();
    }
    Profiler::End();
    EXPECT_EQ(int32_t(Profiler::State().nodes.size()), kProfileNodeLimit);
    // Root and step take two nodes, so the last 102 builtins find none of their own.
    EXPECT_EQ(Node(1).calls, 1 + 102) << "its own call and the sections that found no node";
}

TEST_F(ProfilerTree, ADisabledProfilerIsNeverActive)
{
    Profiler_SetEnabled(false);
    Profiler::FrameBegin();
    EXPECT_FALSE(ProfilerActive);
    Profiler_SetEnabled(true);
    Profiler::SetPaused(true);
    Profiler::FrameBegin();
    EXPECT_FALSE(ProfilerActive);
}

}  // namespace
