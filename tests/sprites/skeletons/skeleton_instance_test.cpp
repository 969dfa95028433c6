// Skeleton instances: the frame-step rule of posing (measured through track time), frame counts,
// events that wait for the apply to return and reach only a drawing instance, the collision
// tests with their mended edge cases, and copies.
#include "core/data_image/game_header.h"
#include "sprites/skeleton_kit/kit_json.h"
#include "sprites/skeleton_kit/kit_skeleton.h"
#include "sprites/skeletons/skeleton_events.h"
#include "sprites/skeletons/skeleton_instance.h"
#include "sprites/table/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Poses small skeletons and checks what that leaves behind: track time, frame counts, delivered
// events, collision answers and copied state. Read parses the JSON into data that the fixture
// owns, InitFromData ties skeleton_ to it, and UpdatePose moves the skeleton from one frame to the
// next. When a step crosses an event's time, the sink's function runs after the apply, and only
// while SkeletonDrawInstance is set. That pointer, the sink and the y direction are global, so the
// fixture sets or clears them around each test.
const char* const kSquareSkeleton = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "box", "bone": "root", "attachment": "box"}],
  "skins": [{"name": "default", "attachments": {"box": {"box": {"type": "boundingbox", "vertexCount": 4,
            "vertices": [0,0, 10,0, 10,-10, 0,-10]}}}}],
  "events": {"beat": {"int": 3, "string": "x"}},
  "animations": {
    "one": {"bones": {"root": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 0}]}},
            "events": [{"time": 0.5, "name": "beat"}]},
    "short": {"bones": {"root": {"rotate": [{"time": 0.51, "value": 0}]}}}
  }
})";

// Returns data that the caller owns, or null after a recorded failure. The message belongs to the
// reader, so it has to be read before the reader is disposed of.
std::unique_ptr<skel::SkeletonData> Read(const char* json)
{
    skel::SkeletonJson* reader = skel::SkeletonJson_Create(nullptr);
    std::unique_ptr<skel::SkeletonData> data(skel::SkeletonJson_ReadSkeletonData(reader, json, std::strlen(json)));
    EXPECT_NE(data, nullptr) << reader->error;
    skel::SkeletonJson_Dispose(reader);
    return data;
}

class SkeletonInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The frame numbers expected below assume 30 frames a second, which holds with this global
        // off and no room.
        NewRuntime = false;
        // The runner always poses in room coordinates (y down); a kit test may have left y up.
        skel::Bone_SetYDown(true);
        // The square's vertices run from y 0 to -10 in the JSON; posed with y down at the origin
        // it covers 0 to 10 on both axes, which the collision cases build on.
        data_ = Read(kSquareSkeleton);
        skeleton_.InitFromData(data_.get());
    }
    void TearDown() override
    {
        // A test may have pointed this at its own skeleton_, which is about to be destroyed.
        SkeletonDrawInstance = nullptr;
        Skeleton_SetEventSink({});
    }

    // Track time is in seconds and keeps growing when the animation loops, so a step over the end
    // shows as a positive difference and not as a jump back.
    float TrackTime() { return skeleton_.state->GetCurrent(0)->trackTime; }

    // Declared before skeleton_ and so destroyed after it: the skeleton works on this data through
    // a raw pointer.
    std::unique_ptr<skel::SkeletonData> data_;
    CSkeletonInstance skeleton_;
};

TEST_F(SkeletonInstanceTest, FrameStepsFollowTheDirectionRule)
{
    EXPECT_EQ(skeleton_.GetAnimationFrames(nullptr, 0), 30);  // no room, no new runtime: 30 frames a second
    // In frames, with 30 to a turn: 29 to 30 is 1; 10 to 9 going forward is -1 + 30 = 29; 9 to 8
    // going backward stays -1; 29.5 to 0.2 without a direction is -29.3 + 30 = 0.7.
    struct Step {
        float from;
        int32_t direction;
        float to;
        float seconds;
    } steps[] = {{29, 1, 30, 1.0f / 30}, {10, 1, 9, 29.0f / 30}, {9, -1, 8, -1.0f / 30}, {29.5f, 0, 0.2f, 0.7f / 30}};
    for (const Step& step : steps) {
        skeleton_.UpdatePose(step.from, 1, 2, 1, 1, 0, nullptr, nullptr);
        // The pose above may itself have moved from the previous row's end and set a direction, so
        // both fields are overwritten to give the next pose exactly the row's start.
        skeleton_.lastFrame = step.from;
        skeleton_.lastDirection = step.direction;
        const float before = TrackTime();
        skeleton_.UpdatePose(step.to, 1, 2, 1, 1, 0, nullptr, nullptr);
        EXPECT_NEAR(TrackTime() - before, step.seconds, 1e-5) << step.from << " -> " << step.to;
    }
}

TEST_F(SkeletonInstanceTest, FrameCountsAndAnUnchangedPoseThatDoesNothing)
{
    // The last key of "short" lies at 0.51 s, and 0.51 * 30 = 15.3 gives 15 whole frames.
    EXPECT_EQ(skeleton_.GetAnimationFrameCount("short"), 15);
    testing::internal::CaptureStdout();
    EXPECT_EQ(skeleton_.GetAnimationFrameCount("none"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Could not find animation \"none\"\n");
    skeleton_.UpdatePose(3, 0, 0, 1, 1, 0, nullptr, nullptr);
    const float time = TrackTime();
    // The same frame at the same place must add no time at all, neither a step nor a full turn of
    // 30 frames, hence the exact comparison.
    skeleton_.UpdatePose(3, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(TrackTime(), time);
    EXPECT_EQ(skeleton_.GetEventFrames("one", "beat"), std::vector<float>{15});
}

// The sink takes a plain function without captured state, so what it records and the skeleton it
// changes are static. They outlive a test and have to be reset by hand.
struct Delivered {
    static inline std::vector<std::string> names;
    static inline CSkeletonInstance* skeleton = nullptr;
    static void Event(CInstance*, const char* name, int32_t, int32_t intValue, float, const char* text)
    {
        // The animation's key gives only a time and a name, so the number and the text come from
        // the event's own definition: "beat:3:x".
        names.push_back(std::string(name) + ":" + std::to_string(intValue) + ":" + text);
        // The event's code sets a new animation: the apply has returned, so the state may change.
        if (skeleton != nullptr) skeleton->SetAnimation("short", true, nullptr);
    }
};

TEST_F(SkeletonInstanceTest, EventsReachOnlyADrawingInstanceAfterTheApply)
{
    Skeleton_SetEventSink({Delivered::Event, nullptr});
    Delivered::names.clear();
    Delivered::skeleton = &skeleton_;
    skeleton_.UpdatePose(0, 0, 0, 1, 1, 0, nullptr, nullptr);
    skeleton_.UpdatePose(20, 0, 0, 1, 1, 0, nullptr, nullptr);  // crosses 0.5 s without a drawing instance
    EXPECT_TRUE(Delivered::names.empty());
    auto* instance = reinterpret_cast<CInstance*>(&skeleton_);  // only compared, never read
    SkeletonDrawInstance = instance;
    // The poses above already went past the beat; starting "one" again puts the track before it,
    // so that going from frame 1 to 20 (0.667 s) crosses 0.5 s once more.
    skeleton_.SetAnimation("one", true, nullptr);
    skeleton_.UpdatePose(1, 0, 0, 1, 1, 0, nullptr, nullptr);
    skeleton_.UpdatePose(20, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(Delivered::names, std::vector<std::string>{"beat:3:x"});
    // The animation set inside the event is still there after UpdatePose returns, so nothing in
    // the rest of the pose overwrote it.
    EXPECT_EQ(skeleton_.GetTrackAnimationName(0), "short");
    Delivered::skeleton = nullptr;
}

TEST_F(SkeletonInstanceTest, RectanglesCollideWithTheMendedEdgeCases)
{
    // The last box holds the whole square, yet none of its corners lies in it, and its diagonal
    // from (-50, -5) to (15, 100) is at y of about 76 when x is 0. Testing only corners and that
    // diagonal would miss the hit.
    const struct {
        SpriteBox rectangle;
        bool hit;
    } cases[] = {
        {{2, 2, 8, 8}, true},        // wholly inside the square: a corner inside
        {{5, 5, 15, 15}, true},      // crossing
        {{20, 20, 30, 30}, false},   // outside
        {{-50, -5, 15, 100}, true},  // the square wholly inside, the diagonal missing it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(skeleton_.CollideRectangle(0, 0, 0, 1, 1, 0, c.rectangle), c.hit) << c.rectangle.left << "," << c.rectangle.top;
    }
    EXPECT_TRUE(skeleton_.CollidePoint(0, 0, 0, 1, 1, 0, 5, 5));
    EXPECT_FALSE(skeleton_.CollidePoint(0, 0, 0, 1, 1, 0, 5, -5));
    // One end lies inside the square, so the line hits although it crosses only one side.
    EXPECT_TRUE(skeleton_.CollideLine(0, 0, 0, 1, 1, 0, -5, 5, 5, 5));
    EXPECT_FALSE(skeleton_.CollideEllipse(0, 0, 0, 1, 1, 0, {20, 20, 30, 30}));
    EXPECT_TRUE(skeleton_.CollideEllipse(0, 0, 0, 1, 1, 0, {2, 2, 8, 8}));
    // Bounds that are not finite must give a plain miss.
    EXPECT_FALSE(skeleton_.CollideEllipse(0, 0, 0, 1, 1, 0, {NAN, 0, INFINITY, 1e30f}));
    EXPECT_TRUE(skeleton_.CollideEllipse(0, 0, 0, 1, 1, 0, {-5, 5, 5, 5}));  // no height: the segment
}

TEST_F(SkeletonInstanceTest, ANeverPosedSkeletonHasNoBoxUntilAPose)
{
    CSkeletonInstance fresh;
    fresh.InitFromData(data_.get());
    SpriteBox box{};
    // Asking for the box does not pose the skeleton; it fails until something else has.
    EXPECT_FALSE(fresh.GetBoundingBox(box, 0, 100, 50, 2, 1, 0));
    // The collision test poses the skeleton with its own arguments, and that pose is what the box
    // is then taken from. With x scale 2 the square covers 100 to 120 across and 50 to 60 down, so
    // (105, 55) is inside.
    EXPECT_TRUE(fresh.CollidePoint(0, 100, 50, 2, 1, 0, 105, 55));
    ASSERT_TRUE(fresh.GetBoundingBox(box, 0, 100, 50, 2, 1, 0));
    EXPECT_FLOAT_EQ(box.left, 100);
    EXPECT_FLOAT_EQ(box.right, 120);
    EXPECT_FLOAT_EQ(box.bottom, 60);
}

TEST_F(SkeletonInstanceTest, SkeletonsCollideWhenOneLiesInsideTheOther)
{
    CSkeletonInstance big;
    big.InitFromData(data_.get());
    // Five times the size at -20, the big square covers -20 to 30 and the small one 0 to 10. No
    // edges cross, so the hit depends on a containment check that works from either side.
    big.UpdatePose(0, -20, -20, 5, 5, 0, nullptr, nullptr);
    skeleton_.UpdatePose(0, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_TRUE(big.CollideSkeleton(skeleton_));
    EXPECT_TRUE(skeleton_.CollideSkeleton(big));
    skeleton_.UpdatePose(0, 500, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_FALSE(skeleton_.CollideSkeleton(big));
}

TEST_F(SkeletonInstanceTest, ACopyCarriesTracksMixesAndPoseAndPosesAgain)
{
    skeleton_.SetMix("one", "short", 0.25f);
    skeleton_.SetAnimationOnTrack("short", 1, false, nullptr);
    skeleton_.UpdatePose(7, 3, 4, 1, 1, 0, nullptr, nullptr);
    CSkeletonInstance copy;
    copy.CopyFrom(skeleton_);
    // Nothing in this test sets track 0: without a named animation it runs "one", the first in the
    // data.
    EXPECT_EQ(copy.GetTrackAnimationName(0), "one");
    EXPECT_EQ(copy.GetTrackAnimationName(1), "short");
    // Both instances use the same data, so the copy's mix is found with the animations of data_.
    EXPECT_FLOAT_EQ(copy.stateData->GetMix(data_->FindAnimation("one"), data_->FindAnimation("short")), 0.25f);
    // The copy also carries lastFrame 7, so without this mark a pose at frame 7 could pass for an
    // unchanged one and be skipped.
    EXPECT_TRUE(copy.dirty);
    EXPECT_EQ(copy.lastFrame, 7);
}

TEST_F(SkeletonInstanceTest, ADisposedRecordLivesUntilItsHolderReleasesIt)
{
    auto* held = new CSkeletonInstance();
    held->InitFromData(data_.get());
    // The hold makes Dispose mark the record as orphaned instead of deleting it; without it,
    // reading held afterwards would touch freed memory.
    held->Hold();
    SkeletonInstance_Dispose(held);
    EXPECT_TRUE(held->orphaned);
    CSkeletonInstance::Release(held);  // frees it; asan reports a leak or a double free otherwise
}

}  // namespace
