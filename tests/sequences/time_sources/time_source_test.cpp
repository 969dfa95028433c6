// Time sources driven by hand-fed deltas: periods in ticks and microseconds, repetitions, the
// self-destructing sources of call_later, destruction from inside a callback, pausing a tree,
// expiry types, and the limits that keep scripts from breaking the trees.
#include "time_source_test_support.h"

#include "sequences/time_sources/time_source.h"

#include <limits>

namespace {

using TimeSources = TimeSourceTest;

// Frame deltas, elapsed time and stored second-based periods are all in microseconds, so 16 * Ms
// is a frame of 16000.
constexpr int64_t Ms = 1000;

TEST_F(TimeSources, FramePeriodsAreWholeTicksAndSecondPeriodsAtLeastOneMicrosecond)
{
    struct Case {
        double period;
        int32_t units;
        int64_t stored;
        const char* warning;  // null when none
    };
    // Frame periods drop their fraction (2.5 becomes 2) and are raised to at least 1. Second
    // periods are stored as microseconds, so 0.5 becomes 500000. The huge period stops at 2^63 -
    // 1024, the largest double that still fits a signed 64-bit integer. NaN is treated as too low
    // for both units.
    const Case cases[] = {
        {3, TimeSourceUnits_Frames, 3, nullptr},
        {2.5, TimeSourceUnits_Frames, 2, "Non-integral period for a frame-based time source"},
        {0, TimeSourceUnits_Frames, 1, "Frame-based time source period was too low"},
        {std::numeric_limits<double>::quiet_NaN(), TimeSourceUnits_Frames, 1, "Frame-based time source period was too low"},
        {0, TimeSourceUnits_Seconds, 1, "Second-based time source period was too low"},
        {std::numeric_limits<double>::quiet_NaN(), TimeSourceUnits_Seconds, 1, "Second-based time source period was too low"},
        {1e300, TimeSourceUnits_Seconds, 9223372036854774784, nullptr},
        {0.5, TimeSourceUnits_Seconds, 500000, nullptr},
    };
    for (const Case& c : cases) {
        int32_t id = -1;
        const std::string printed = ErrorsOf([&] { id = Create(0, c.period, c.units, 0); });
        const TimeSource* source = TimeSource_Find(id);
        ASSERT_NE(source, nullptr) << c.period;
        EXPECT_EQ(source->period, c.stored) << c.period;
        if (c.warning == nullptr) {
            EXPECT_EQ(printed, "") << c.period;
        } else {
            EXPECT_TRUE(printed.starts_with(std::string("Warning: ") + c.warning)) << c.period << ": " << printed;
            // Searching from position 1 skips the warning already matched at the start. A NaN
            // frame period is neither whole nor high enough, yet must warn once only.
            EXPECT_EQ(printed.find("Warning", 1), std::string::npos) << "one warning: " << printed;
        }
    }
}

TEST_F(TimeSources, AFramesSourceFiresOnEveryThirdTickWhateverTheDelta)
{
    const int32_t id = Create(1, 3, TimeSourceUnits_Frames, 7, -1);
    TimeSource_Find(id)->Start();
    std::vector<int32_t> firedOn;
    for (int32_t tick = 1; tick <= 9; ++tick) {
        const size_t before = Calls().size();
        // The delta grows from 5 ms to 45 ms, so a source that measured time would fire at uneven
        // ticks; counting ticks gives 3, 6 and 9.
        Frame(tick * 5 * Ms);
        if (Calls().size() > before) firedOn.push_back(tick);
    }
    EXPECT_EQ(firedOn, (std::vector<int32_t>{3, 6, 9}));
}

TEST_F(TimeSources, RepetitionsRunOutIntoTheStoppedStateAndAStartReloadsThem)
{
    TimeSource* source = TimeSource_Find(Create(1, 1, TimeSourceUnits_Frames, 1, 3));
    source->Start();
    // Five ticks against three repetitions: the last two must add no call. The pointer stays
    // usable because a source that runs out is stopped, not destroyed.
    for (int i = 0; i < 5; ++i) Frame(16 * Ms);
    EXPECT_EQ(Calls().size(), 3u);
    EXPECT_EQ(source->state, TimeSourceState_Stopped);
    EXPECT_EQ(source->repsCompleted, 3);
    EXPECT_EQ(source->repsRemaining, 0);
    EXPECT_EQ(source->GetTimeRemaining(), 0);
    // Starting from the stopped state puts the full count of three back, so the next five ticks
    // bring the total to 6.
    source->Start();
    EXPECT_EQ(source->repsRemaining, 3);
    for (int i = 0; i < 5; ++i) Frame(16 * Ms);
    EXPECT_EQ(Calls().size(), 6u);
}

TEST_F(TimeSources, CallLaterFiresOnceOrUntilCancelledAndTheSourceBuiltinsCannotSeeIt)
{
    const int32_t once = TimeSource_CreateCallLater(2, TimeSourceUnits_Frames, &recorder, false);
    const int32_t looping = TimeSource_CreateCallLater(1, TimeSourceUnits_Frames, &recorder, true);
    // The ordinary lookup hides these sources although the count includes them; TimeSource_Cancel
    // is the way to reach them.
    EXPECT_EQ(TimeSource_Find(once), nullptr);
    EXPECT_EQ(TimeSource_Count(), 2);
    for (int i = 0; i < 4; ++i) Frame(16 * Ms);
    // In four ticks the one-off fires once, on its second tick, and the looping source fires on
    // each tick.
    EXPECT_EQ(Calls().size(), 1u + 4u);
    EXPECT_EQ(TimeSource_Count(), 1) << "the one-off source is gone";
    TimeSource_Cancel(looping);
    Frame(16 * Ms);
    EXPECT_EQ(Calls().size(), 5u);
    EXPECT_EQ(TimeSource_Count(), 0);
    // The one-off had the first id, 3. After it destroyed itself, cancelling it reports an unknown
    // index.
    EXPECT_TRUE(Mentions(ErrorsOf([&] { TimeSource_Cancel(once); }), "Index 3 does not correspond"));
}

TEST_F(TimeSources, ASourceDestroyedInItsOwnCallbackIsGoneAfterThePassAndFiresNoMore)
{
    for (bool recursive : {false, true}) {
        const int32_t id = Create(0, 1, TimeSourceUnits_Frames, 1, -1);
        TimeSource_Find(id)->Start();
        // The recorder runs the hook inside the callback, so the source is destroyed while the
        // pass is still walking the tree.
        Hook() = [&](const std::vector<double>&) {
            if (recursive) TimeSource_DestroyRecursive(id);
            else TimeSource_Destroy(id);
        };
        Frame(16 * Ms);
        // The second frame would fire an endless source again if the destroy had not taken effect.
        Frame(16 * Ms);
        EXPECT_EQ(Calls().size(), 1u) << recursive;
        EXPECT_EQ(TimeSource_Find(id), nullptr) << recursive;
        EXPECT_EQ(TimeSource_Count(), 0) << recursive;
        Calls().clear();
    }
}

TEST_F(TimeSources, ACallbackThatDestroysALaterSiblingStopsItFiringInTheSamePass)
{
    const int32_t first = Create(0, 1, TimeSourceUnits_Frames, 1, -1);
    const int32_t second = Create(0, 1, TimeSourceUnits_Frames, 2, -1);
    // Starting the root also starts the sources below it, so neither child needs a start of its
    // own.
    TimeSource_Root(0)->Start();
    Hook() = [&](const std::vector<double>& call) {
        // Only the first source's call may act; otherwise each recorded call would destroy and
        // create again.
        if (call[0] != 1) return;
        TimeSource_Destroy(second);
        // A source created and started during a pass waits for a later one, so tag 3 must not show
        // up in this frame.
        TimeSource_Find(Create(0, 1, TimeSourceUnits_Frames, 3, -1))->Start();
    };
    Frame(16 * Ms);
    EXPECT_EQ(Tags(), std::vector<double>{1}) << "neither the destroyed nor the new source fired";
    EXPECT_NE(TimeSource_Find(first), nullptr);
}

TEST_F(TimeSources, DestroyRefusesParentsAndRootsButTheRecursiveDestroyEmptiesARoot)
{
    const int32_t parent = Create(0, 1, TimeSourceUnits_Seconds, 1);
    const int32_t child = Create(parent, 1, TimeSourceUnits_Seconds, 2);
    Create(0, 1, TimeSourceUnits_Seconds, 3);
    Create(1, 1, TimeSourceUnits_Seconds, 4);
    EXPECT_TRUE(Mentions(ErrorsOf([&] { TimeSource_Destroy(parent); }),
                         "Error: Cannot destroy the time source (index 3) until its children have been destroyed\n"));
    EXPECT_TRUE(Mentions(ErrorsOf([&] { TimeSource_Destroy(0); }), "Error: Cannot destroy a built-in time source\n"));
    // Both refusals left all four sources in place.
    EXPECT_EQ(TimeSource_Count(), 4);
    // Removes the parent, its child and the third source, but not root 0 itself, which must still
    // be found afterwards.
    TimeSource_DestroyRecursive(0);
    EXPECT_EQ(TimeSource_Find(child), nullptr);
    EXPECT_EQ(TimeSource_Count(), 1) << "the source under root 1 stays";
    EXPECT_NE(TimeSource_Find(0), nullptr);
}

TEST_F(TimeSources, PausingRootOnePausesItsTreeAndResumingResumesOnlyThePaused)
{
    const int32_t running = Create(1, 1, TimeSourceUnits_Frames, 1, -1);
    const int32_t idle = Create(1, 1, TimeSourceUnits_Frames, 2, -1);
    const int32_t below = Create(running, 1, TimeSourceUnits_Frames, 3, -1);
    // The start carries down to the child, which is why it is among the paused ones below. The
    // idle source was never started and must stay inactive through both the pause and the resume.
    TimeSource_Find(running)->Start();
    TimeSource* root = TimeSource_Find(1);
    root->Pause();
    EXPECT_EQ(root->state, TimeSourceState_Paused);
    EXPECT_EQ(TimeSource_Find(running)->state, TimeSourceState_Paused);
    EXPECT_EQ(TimeSource_Find(below)->state, TimeSourceState_Paused);
    EXPECT_EQ(TimeSource_Find(idle)->state, TimeSourceState_Inactive);
    Frame(16 * Ms);
    EXPECT_TRUE(Calls().empty());
    root->Resume();
    EXPECT_EQ(TimeSource_Find(running)->state, TimeSourceState_Active);
    EXPECT_EQ(TimeSource_Find(below)->state, TimeSourceState_Active);
    EXPECT_EQ(TimeSource_Find(idle)->state, TimeSourceState_Inactive);
}

TEST_F(TimeSources, ExpiryTypeZeroFiresAFrameEarlyOnlyWhenTheEndIsNearerNow)
{
    struct Case {
        int32_t expiryType;
        double period;  // seconds; the frame lasts 16 ms
        bool fires;
    };
    // 7 ms left: 7 <= 16 and 7 < 9; 15 ms left: 15 is not below 1.
    const Case cases[] = {{0, 0.023, true}, {0, 0.031, false}, {1, 0.023, false}, {1, 0.016, true}};
    for (const Case& c : cases) {
        TimeSource* source = TimeSource_Find(Create(0, c.period, TimeSourceUnits_Seconds, 1, -1, c.expiryType));
        source->Start();
        Frame(16 * Ms);
        EXPECT_EQ(!Calls().empty(), c.fires) << c.expiryType << " " << c.period;
        if (c.fires && c.expiryType == 0) {
            // 16 - 23 = -7 ms elapsed, so the next firing is 23 + 7 = 30 ms away.
            EXPECT_EQ(source->elapsed, -7 * Ms) << "the early firing carries its debt into the next period";
            EXPECT_DOUBLE_EQ(source->GetTimeRemaining(), 0.030);
        }
        // The source repeats without end, so one left over would fire in the next case's frame.
        // The local pointer is invalid from here on.
        TimeSource_DeleteAll();
        Calls().clear();
    }
}

TEST_F(TimeSources, OneLargeDeltaFiresOnceAndKeepsTheRemainder)
{
    TimeSource* source = TimeSource_Find(Create(0, 0.5, TimeSourceUnits_Seconds, 1, -1));
    source->Start();
    Frame(1700 * Ms);
    EXPECT_EQ(Calls().size(), 1u);
    // 1700 ms holds three periods of 500 ms, but only one call is made. The other two are dropped
    // and 200 ms carry over.
    EXPECT_EQ(source->elapsed, 200 * Ms);
}

TEST_F(TimeSources, RealTimeAccumulatesInTheRootsUntilTheTicksPass)
{
    TimeSource* source = TimeSource_Find(Create(0, 0.05, TimeSourceUnits_Seconds, 1, -1));
    source->Start();
    for (int i = 0; i < 3; ++i) TimeSources_AdvanceRealTime(20 * Ms);
    EXPECT_TRUE(Calls().empty()) << "no pass yet";
    // The tick's own delta is zero, so the firing comes from the 3 * 20 = 60 ms gathered in root
    // 0. After the 50 ms period, 10 ms remain.
    TimeSource_Tick(0);
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(source->elapsed, 10 * Ms);
}

// The compiled callee reads its arguments through the call's pointers after its source released
// its own copies: under AddressSanitizer a read of the freed values fails here.
TEST_F(TimeSources, ASourceReconfiguredInItsOwnCallbackKeepsTheCallsArguments)
{
    const RValue method = CompiledRecorder();
    RefDynamicArrayOfRValue* first = NewArray(1);
    first->elements[0] = RValue_Real(5);
    const RValue firstArguments = ArrayValue(first);
    // Created directly because the Create helper always uses the builtin recorder, which gets
    // copies of its arguments.
    const int32_t id = TimeSource_Create(0, {1, TimeSourceUnits_Frames, &method, &firstArguments, -1, 1});
    TimeSource_Find(id)->Start();
    Hook() = [&](const std::vector<double>&) {
        const RValue arguments = ArrayValue(NewArray(2));
        TimeSource_Find(id)->Configure({2, TimeSourceUnits_Frames, &method, &arguments, -1, 1});
        // The full collection runs before the recorder reads its arguments for the second time,
        // and it is that second read which is stored and compared with 5.
        CollectFully();
    };
    Frame(16 * Ms);
    // Without this, the next firing would reconfigure the source again and leave it inactive.
    Hook() = nullptr;
    EXPECT_EQ(Calls(), (std::vector<std::vector<double>>{{5}}));
    TimeSource* source = TimeSource_Find(id);
    EXPECT_EQ(source->state, TimeSourceState_Inactive) << "reconfiguring stops the source";
    source->Start();
    Frame(16 * Ms);
    // The new period is two ticks, so it takes two frames. The recorded 0, 1 are the untouched
    // elements of the new array.
    Frame(16 * Ms);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[1], (std::vector<double>{0, 1}));
}

TEST_F(TimeSources, ChainsEndAtTheDepthLimit)
{
    int32_t parent = 0;
    for (int32_t depth = 1; depth <= TimeSourceDepthLimit; ++depth) {
        // Each new source becomes the parent of the next, so the chain grows by one level per
        // round, counting the first source under root 0 as depth 1.
        parent = Create(parent, 1, TimeSourceUnits_Frames, depth);
        ASSERT_GE(parent, 3) << depth;
    }
    int32_t refused = 0;
    EXPECT_EQ(ErrorsOf([&] { refused = Create(parent, 1, TimeSourceUnits_Frames, 0); }),
              "Error: Failed to create the time source\n");
    EXPECT_EQ(refused, -1);
    // The refused source is not counted, so the number of sources equals the depth of the chain.
    EXPECT_EQ(TimeSource_Count(), TimeSourceDepthLimit);
}

}  // namespace
