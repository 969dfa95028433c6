// Keyframe stores: insertion in frame order, the keyframe under a head, a keyframe's length, and
// the keyframes a moving head crosses in each loop mode.
#include "core/gc/collector_test_support.h"
#include "sequences/model/keyframe_store.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

// A keyframe to add. With stretch set it holds on until the next keyframe, and its own length does
// not limit it.
struct Frame {
    float frame;
    float length;
    bool stretch = false;
};

class KeyframeStores : public CollectorTest {
protected:
    CKeyFrameStore* Store(const std::vector<Frame>& frames)
    {
        CKeyFrameStore* store = new CKeyFrameStore(TrackKeyClass::MessageEvent);
        // The store hangs from the global object before any keyframe is made, which gives the
        // collector a way to reach it.
        KWObjectBase::AddObjectMember(globalObject, "store", store, 7);
        for (const Frame& frame : frames) Add(store, frame);
        return store;
    }

    // Gives the keyframe a map of its own with one new event key in channel 0. On success the
    // store takes the map over, so it must not be freed or used again here.
    static bool Add(CKeyFrameStore* store, const Frame& frame)
    {
        KeyChannelMap channels{};
        channels.Init(1);
        channels.Insert(0, new CMessageEventKey);
        const bool added = store->AddKeyframe(frame.frame, frame.length, frame.stretch, false, channels);
        // A refused keyframe leaves its channels with the caller.
        if (!added) channels.Free();
        return added;
    }
};

TEST_F(KeyframeStores, KeyframesGoInFrameOrderAndASecondAtOneFrameIsRefused)
{
    CKeyFrameStore* store = Store({});
    // The capacity doubles when the store is full: the third keyframe finds 2 places taken and
    // makes it 4.
    const int32_t capacities[] = {1, 2, 4};
    // The order covers an empty store, an insertion at the front and one between two keyframes.
    const float frames[] = {10, 0, 5};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(Add(store, {frames[i], 1}));
        EXPECT_EQ(store->capacity, capacities[i]);
    }
    // The length 3 differs from the stored 1, so overwriting the old keyframe would be noticed
    // below.
    EXPECT_FALSE(Add(store, {5, 3}));
    ASSERT_EQ(store->GetCount(), 3);
    EXPECT_EQ(store->keyframes[0]->frame, 0);
    EXPECT_EQ(store->keyframes[1]->frame, 5);
    EXPECT_EQ(store->keyframes[2]->frame, 10);
    EXPECT_EQ(store->keyframes[1]->length, 1) << "the refused keyframe changed nothing";
}

// Frames above the last one are appended without a walk; the rest, and a frame that is no number
// (which equals nothing and stays where it goes), land where the walk puts them.
TEST_F(KeyframeStores, AFrameAboveTheLastGoesAtTheEndAndEveryOtherWhereTheWalkPutsIt)
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    CKeyFrameStore* store = Store({});
    // After 1, 2, 3 the NaN lands at the end. 5 is not above it by comparison, so it takes the
    // walk and still ends up behind it; 4 then goes between the NaN and 5. The last 6 is above 5
    // and is simply appended.
    const std::pair<float, bool> steps[] = {{1, true}, {3, true}, {3, false}, {2, true}, {notANumber, true},
                                            {5, true}, {4, true}, {5, false}, {1, false}, {6, true}};
    for (const auto& [frame, added] : steps) EXPECT_EQ(Add(store, {frame, 1}), added) << frame;
    const float expected[] = {1, 2, 3, notANumber, 4, 5, 6};
    ASSERT_EQ(store->GetCount(), 7);
    for (int32_t i = 0; i < 7; ++i) {
        // NaN is not equal to itself, so EXPECT_EQ would fail even on the right keyframe.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(store->keyframes[i]->frame)) << i;
        else
            EXPECT_EQ(store->keyframes[i]->frame, expected[i]) << i;
    }
}

TEST_F(KeyframeStores, TheKeyframeUnderAHeadAndItsLength)
{
    CKeyFrameStore* spaced = Store({{0, 10}, {20, 5}});
    CKeyFrameStore* stretched = Store({{10, 1, true}, {20, 1}, {30, 2, true}});
    struct Case {
        CKeyFrameStore* store;
        float position;
        float sequenceLength;
        int32_t found;
    };
    // A keyframe's end is outside it: at 25 the one covering 20 to 25 is gone in a sequence of 30.
    // When 25 is also the sequence's end it is still found. A stretched keyframe holds up to the
    // next one, so 19.9 finds the first, and a stretched last one has no upper limit, as 1000
    // shows.
    const Case cases[] = {
        {spaced, 15, 25, -1}, {spaced, 22, 25, 1}, {spaced, 25, 25, 1}, {spaced, 25, 30, -1}, {spaced, 0, 25, 0},
        {spaced, -1, 25, -1}, {stretched, 10, 40, 0}, {stretched, 19.9f, 40, 0}, {stretched, 20, 40, 1},
        {stretched, 25, 40, -1}, {stretched, 1000, 40, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.store->FindKeyframeAt(c.position, c.sequenceLength), c.found) << c.position;
    // A stretched length is one frame less than the gap to the next keyframe: 20 - 10 - 1. The
    // last one measures to the sequence's end instead, 40 - 30 - 1.
    EXPECT_EQ(stretched->GetKeyframeLength(0, 40), 9);
    EXPECT_EQ(stretched->GetKeyframeLength(1, 40), 1);
    EXPECT_EQ(stretched->GetKeyframeLength(2, 40), 9);
    // An index past the last keyframe has length 0.
    EXPECT_EQ(stretched->GetKeyframeLength(3, 40), 0);
    EXPECT_EQ(Store({})->FindKeyframeAt(0, 10), -1);
}

TEST_F(KeyframeStores, OneStepFindsThePairsOfEachLoopMode)
{
    CKeyFrameStore* store = Store({{1, 0}, {59, 0}});
    struct Case {
        int32_t loopMode;
        float from, to, direction;
        bool wrapped;
        bool found;
        int32_t first0, last0, first1, last1;
    };
    // A wrapped step fills two pairs in the order of travel: forward from 58 to 2 meets index 1
    // and then 0, and backward from 2 to 58 meets 0 and then 1. An unused pair is -1, -1. The
    // bounce case has first above last in its first pair, so a loop counting up would visit
    // nothing there. Mode 3 finds nothing, although both keys lie in its range.
    const Case cases[] = {
        {0, 0, 2, 1, false, true, 0, 0, -1, -1},
        {0, 2, 58, 1, false, false, -1, -1, -1, -1},
        {1, 58, 2, 1, true, true, 1, 1, 0, 0},
        {1, 2, 58, -1, true, true, 0, 0, 1, 1},
        {2, 0.5f, 1.5f, 1, false, true, 0, 0, -1, -1},
        // Less than 0.99 of a step: a bounce, back to 0 and out again.
        {2, 59.5f, 59.8f, 1, false, true, 1, 0, 0, 1},
        {3, 0, 60, 1, false, false, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        int32_t first[2], last[2];
        EXPECT_EQ(store->FindKeysInRange(c.loopMode, 1, 60, c.from, c.to, c.direction, first, last, false, c.wrapped),
            c.found)
            << c.loopMode << " " << c.from;
        EXPECT_EQ(first[0], c.first0) << c.loopMode << " " << c.from;
        EXPECT_EQ(last[0], c.last0);
        EXPECT_EQ(first[1], c.first1);
        EXPECT_EQ(last[1], c.last1);
    }
    int32_t first[2], last[2];
    // An empty store answers false in each of the three modes.
    for (int32_t mode = 0; mode < 3; ++mode)
        EXPECT_FALSE(Store({})->FindKeysInRange(mode, 1, 60, 0, 30, 1, first, last, false, false));
}

// A head looping forward through a 60-frame store three times finds each key once per pass,
// whatever its step.
TEST_F(KeyframeStores, ALoopingHeadCrossesEachKeyOncePerPass)
{
    // Key 0 lies where the head wraps and 59 just before it, while 12.5 falls between the
    // positions of a whole-frame step.
    const std::vector<float> keys = {0, 12.5f, 30, 59};
    std::vector<Frame> frames;
    for (float key : keys) frames.push_back({key, 0});
    CKeyFrameStore* store = Store(frames);
    for (float step : {1.0f, 0.5f, 0.7f}) {
        std::map<float, int32_t> crossings;
        float head = 0;
        // At step 1 the last of the 180 steps lands on 0 again and must not count it, while the
        // very first step must. A step therefore includes where it starts and leaves out where it
        // ends.
        for (int32_t i = 0; i < int32_t(3 * 60 / step); ++i) {
            float next = head + step;
            const bool wrapped = next >= 60;
            // Taking off 60 instead of going to 0 keeps the overshoot, so steps of 0.7 stay evenly
            // spaced across the wrap.
            if (wrapped) next -= 60;
            int32_t first[2], last[2];
            // The second argument is the number of steps per frame, the inverse of the step: 2 for
            // a step of 0.5.
            if (store->FindKeysInRange(1, 1 / step, 60, head, next, 1, first, last, false, wrapped)) {
                // The k >= 0 test skips an unused pair, whose -1 would otherwise index before the
                // first keyframe.
                for (int32_t span = 0; span < 2; ++span)
                    for (int32_t k = first[span]; k >= 0 && k <= last[span]; ++k) ++crossings[store->keyframes[k]->frame];
            }
            head = next;
        }
        // A key that was never crossed gets a zero entry from the map lookup, so it fails as 0
        // against 3.
        for (float key : keys) EXPECT_EQ(crossings[key], 3) << "key " << key << " step " << step;
    }
}

}  // namespace
