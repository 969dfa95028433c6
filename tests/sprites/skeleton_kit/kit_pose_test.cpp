// The kit's posing: world transforms, animation mixing between tracks, negative steps, keyed
// events, bounds and clipping, on small skeletons written for each behaviour.
#include "datafile/skeleton_fixture.h"
#include "sprites/skeleton_kit/kit_animation.h"
#include "sprites/skeleton_kit/kit_bounds.h"
#include "sprites/skeleton_kit/kit_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Reads with a null atlas, so it suits only texts whose attachments need no region, such as the
// bounding box and clipping polygon here. The data outlives the reader, which is disposed before
// the return. The null check is an EXPECT because ASSERT cannot be used in a function that returns
// a value.
std::unique_ptr<skel::SkeletonData> ReadPoseSkeleton(const std::string& json)
{
    skel::SkeletonJson* reader = skel::SkeletonJson_Create(nullptr);
    std::unique_ptr<skel::SkeletonData> data(skel::SkeletonJson_ReadSkeletonData(reader, json.data(), json.size()));
    // The error text belongs to the reader, so it has to be streamed before the dispose below.
    EXPECT_NE(data, nullptr) << reader->error;
    skel::SkeletonJson_Dispose(reader);
    return data;
}

// Values chosen so that a mix can be read straight off a bone: "a" holds the arm at 0 degrees and
// "b" at 90, so half a mix gives 45. "kick" turns only the leg and so never competes with them.
// The one "beat" lies at 0.5 of the one-second "a".
const char* const TwoAnimations = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}, {"name": "leg", "parent": "root"}],
  "slots": [{"name": "box", "bone": "root", "attachment": "box"}],
  "skins": [{"name": "default", "attachments": {"box": {"box": {"type": "boundingbox", "vertexCount": 4,
            "vertices": [0,0, 10,0, 10,10, 0,10]}}}}],
  "events": {"beat": {}},
  "animations": {
    "a": {"bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 0}]}},
          "events": [{"time": 0.5, "name": "beat"}]},
    "b": {"bones": {"arm": {"rotate": [{"time": 0, "value": 90}, {"time": 1, "value": 90}]}}},
    "kick": {"bones": {"leg": {"rotate": [{"time": 0, "value": 30}]}}}
  }
})";

TEST(SkeletonKitPose, ChildBonesFollowTheirParentsWithYDown)
{
    const auto data = ReadPoseSkeleton(TwoAnimations);
    skel::Bone_SetYDown(false);  // another test of the program may have left room y-down on
    skel::Skeleton skeleton(data.get());
    skeleton.x = 100;
    skeleton.y = 50;
    skeleton.bones[0].rotation = 90;
    // The switch is shared by the whole program, so it is on only around the update, which is
    // where the world transforms are worked out.
    skel::Bone_SetYDown(true);
    skeleton.UpdateWorldTransform();
    // Turned off before the checks, because a failing ASSERT_TRUE leaves the test at once and
    // would leave it on for the tests that follow.
    skel::Bone_SetYDown(false);
    const skel::Bone& arm = skeleton.bones[1];
    // Root turned 90 degrees with y mirrored: the arm's local x of 10 lies 10 units up the screen.
    EXPECT_NEAR(arm.worldX, 100, 1e-4);
    // The root stands at y 50 and the arm 10 along its turned axis: 50 - 10 = 40, where y growing
    // up would give 60.
    EXPECT_NEAR(arm.worldY, 40, 1e-4);
    float localX = 0, localY = 0;
    ASSERT_TRUE(skeleton.bones[0].WorldToLocal(arm.worldX, arm.worldY, localX, localY));
    EXPECT_NEAR(localX, 10, 1e-4);
    EXPECT_NEAR(localY, 0, 1e-4);
}

// A zero scale flattens the root's axes, so its transform has no inverse. The call must report
// that and leave the output as it was, which the odd starting value 7 makes visible.
TEST(SkeletonKitPose, WorldToLocalRefusesASingularBone)
{
    const auto data = ReadPoseSkeleton(TwoAnimations);
    skel::Bone_SetYDown(false);  // another test of the program may have left room y-down on
    skel::Skeleton skeleton(data.get());
    skeleton.scaleX = 0;
    skeleton.UpdateWorldTransform();
    float localX = 7, localY = 8;
    EXPECT_FALSE(skeleton.bones[0].WorldToLocal(1, 2, localX, localY));
    EXPECT_EQ(localX, 7);
}

TEST(SkeletonKitPose, MixingCrossfadesTheRotation)
{
    const auto data = ReadPoseSkeleton(TwoAnimations);
    // The mix lasts 0.5 seconds between 0 and 90 degrees, so the expected rotation is 90 * seconds
    // / 0.5, held at 90 once the mix is over: 0.25 gives 45, and 0.75 still gives 90.
    const struct {
        float seconds;
        float rotation;
    } cases[] = {{0, 0}, {0.25f, 45}, {0.5f, 90}, {0.75f, 90}};
    for (const auto& c : cases) {
        // Skeleton, state data and state are built anew for each case, so no mix progress or pose
        // carries over from the case before.
        skel::Bone_SetYDown(false);
        skel::Skeleton skeleton(data.get());
        skel::AnimationStateData stateData(data.get());
        ASSERT_TRUE(stateData.SetMixByName("a", "b", 0.5f));
        skel::AnimationState state(&stateData);
        state.SetAnimation(0, data->FindAnimation("a"), true);
        // Poses the arm from "a" before "b" takes the track, so that the crossfade starts from an
        // animation already applied.
        state.Apply(skeleton);
        const skel::TrackEntry* entry = state.SetAnimation(0, data->FindAnimation("b"), true);
        EXPECT_FLOAT_EQ(entry->mixDuration, 0.5f);
        state.Update(c.seconds);
        state.Apply(skeleton);
        EXPECT_NEAR(skeleton.bones[1].rotation, c.rotation, 1e-3) << c.seconds;
    }
}

// With no mix set for the pair the duration is zero, and the new entry keeps no link to the one it
// replaced. The last two checks show that a mix is refused for an unknown animation name and for a
// duration that is not a number.
TEST(SkeletonKitPose, AnAnimationWithoutAMixReplacesTheOldAtOnce)
{
    const auto data = ReadPoseSkeleton(TwoAnimations);
    skel::AnimationStateData stateData(data.get());
    skel::AnimationState state(&stateData);
    state.SetAnimation(0, data->FindAnimation("a"), true);
    const skel::TrackEntry* entry = state.SetAnimation(0, data->FindAnimation("b"), true);
    EXPECT_EQ(entry->mixDuration, 0);
    EXPECT_EQ(entry->mixingFrom, nullptr);
    EXPECT_FALSE(stateData.SetMixByName("a", "missing", 1));
    EXPECT_FALSE(stateData.SetMixByName("a", "b", NAN));
}

TEST(SkeletonKitPose, ALaterTrackLayersOverTrackZero)
{
    const auto data = ReadPoseSkeleton(TwoAnimations);
    skel::Bone_SetYDown(false);  // another test of the program may have left room y-down on
    skel::Skeleton skeleton(data.get());
    skel::AnimationStateData stateData(data.get());
    skel::AnimationState state(&stateData);
    state.SetAnimation(0, data->FindAnimation("b"), true);
    state.SetAnimation(1, data->FindAnimation("kick"), false);
    // No Update comes first, so both tracks are applied at time 0, where their first keys already
    // hold 90 and 30 degrees. One Apply poses both tracks.
    state.Apply(skeleton);
    EXPECT_NEAR(skeleton.bones[1].rotation, 90, 1e-4);
    EXPECT_NEAR(skeleton.bones[2].rotation, 30, 1e-4);
    // Clearing one track must leave the others playing.
    state.ClearTrack(1);
    EXPECT_EQ(state.GetCurrent(1), nullptr);
    EXPECT_NE(state.GetCurrent(0), nullptr);
}

// Listen is a static function with no parameter for the test's own data, so the times go to a
// static list. That list outlives a test, so a test using it has to clear it first.
struct EventLog {
    static inline std::vector<float> times;
    static void Listen(skel::AnimationState*, int32_t type, skel::TrackEntry* entry, const skel::Event*)
    {
        // The listener is told of other things than keyed events too; counting those would spoil
        // the totals the test compares.
        if (type == skel::EventType_Event) times.push_back(entry->trackTime);
    }
};

// Track time runs 0.6, 0.4, -0.1 and then 1000.15. The first step passes the beat at 0.5 and fires
// it; the second passes it again going back and must stay silent. Events are counted after Apply,
// so each Update is followed by one.
TEST(SkeletonKitPose, NegativeStepsMoveBackWithoutEventsAndWrap)
{
    const auto data = ReadPoseSkeleton(TwoAnimations);
    skel::Bone_SetYDown(false);  // another test of the program may have left room y-down on
    skel::Skeleton skeleton(data.get());
    skel::AnimationStateData stateData(data.get());
    skel::AnimationState state(&stateData);
    state.listener = EventLog::Listen;
    EventLog::times.clear();
    skel::TrackEntry* entry = state.SetAnimation(0, data->FindAnimation("a"), true);
    state.Update(0.6f);
    state.Apply(skeleton);
    EXPECT_EQ(EventLog::times.size(), 1u);
    state.Update(-0.2f);
    state.Apply(skeleton);
    // Takes the track time to 0.4 - 0.5 = -0.1, which in the one-second loop has to read as 0.9
    // and not as a negative time.
    state.Update(-0.5f);
    state.Apply(skeleton);
    EXPECT_EQ(EventLog::times.size(), 1u);  // no events for time moving back
    EXPECT_NEAR(skel::TrackEntry_AnimationTime(*entry), 0.9f, 1e-5);
    state.Update(1000.25f);  // many laps forward: bounded, but the last laps' events fire
    state.Apply(skeleton);
    EXPECT_GT(EventLog::times.size(), 1u);
    // Firing every lap would add about a thousand beats. The limit leaves room for one earlier
    // event and at most 65 from this step.
    EXPECT_LE(EventLog::times.size(), 66u);
}

// The mix clock moves by the size of the step, whatever its sign: two steps of -0.25 add up to the
// full 0.5. The old entry is then let go by Update itself, as no Apply is called here.
TEST(SkeletonKitPose, NegativeStepsStillProgressAMix)
{
    const auto data = ReadPoseSkeleton(TwoAnimations);
    skel::AnimationStateData stateData(data.get());
    stateData.SetMixByName("a", "b", 0.5f);
    skel::AnimationState state(&stateData);
    state.SetAnimation(0, data->FindAnimation("a"), true);
    skel::TrackEntry* entry = state.SetAnimation(0, data->FindAnimation("b"), true);
    state.Update(-0.25f);
    EXPECT_FLOAT_EQ(entry->mixTime, 0.25f);
    state.Update(-0.25f);
    EXPECT_EQ(entry->mixingFrom, nullptr);
}

// Answers are polygon indexes, with -1 for no hit, so a hit on the first polygon is 0 and must not
// be read as false. The root is unmoved, so the box keeps its local range of 0 to 10 in the world.
TEST(SkeletonKitPose, BoundsAnswerPointsAndSegments)
{
    const auto data = ReadPoseSkeleton(TwoAnimations);
    skel::Bone_SetYDown(false);  // another test of the program may have left room y-down on
    skel::Skeleton skeleton(data.get());
    // Has to come before the bounds are updated, since the polygon is placed by its bone's world
    // transform.
    skeleton.UpdateWorldTransform();
    skel::SkeletonBounds bounds;
    bounds.Update(skeleton, true);
    ASSERT_EQ(bounds.polygons.size(), 1u);
    EXPECT_EQ(bounds.maxX, 10);
    EXPECT_EQ(bounds.ContainsPoint(5, 5), 0);
    EXPECT_EQ(bounds.ContainsPoint(15, 5), -1);
    // Runs from inside to outside, crossing the right edge at (10, 5).
    EXPECT_EQ(bounds.IntersectsSegment(5, 5, 15, 5), 0);
    EXPECT_EQ(bounds.IntersectsSegment(2, 2, 8, 8), -1);  // wholly inside: no edge crossed
}

TEST(SkeletonKitPose, ClippingDropsWhatLiesOutsideThePolygon)
{
    const auto data = ReadPoseSkeleton(R"({"bones": [{"name": "root"}], "slots": [{"name": "clip", "bone": "root"}],
        "skins": [{"name": "default", "attachments": {"clip": {"clip": {"type": "clipping", "vertexCount": 4,
        "vertices": [0,0, 10,0, 10,10, 0,10]}}}}]})");
    skel::Bone_SetYDown(false);  // another test of the program may have left room y-down on
    skel::Skeleton skeleton(data.get());
    skeleton.UpdateWorldTransform();
    skel::SkeletonClipping clipper;
    // The slot names no attachment of its own, so the polygon is fetched from the default skin by
    // slot index and name. The cast checks nothing; it relies on the "clipping" type in the text
    // above.
    clipper.ClipStart(skeleton.slots[0], *static_cast<const skel::ClippingAttachment*>(data->defaultSkin->GetAttachment(0, "clip")));
    ASSERT_TRUE(clipper.IsClipping());
    // Points 0 to 2 form a triangle wholly beyond the square. Points 3 to 5 form one with its
    // right angle at (5, 5) and its long side through (10, 10), so the part kept is the square
    // from 5 to 10.
    const float vertices[] = {20, 20, 30, 20, 30, 30, 5, 5, 15, 5, 5, 15};
    const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1};
    const uint16_t outside[] = {0, 1, 2};
    // The count is of triangles, not of indices: one triangle for three indices.
    clipper.ClipTriangles(vertices, outside, 1, uvs);
    EXPECT_TRUE(clipper.clippedTriangles.empty());
    const uint16_t crossing[] = {3, 4, 5};
    clipper.ClipTriangles(vertices, crossing, 1, uvs);
    ASSERT_FALSE(clipper.clippedTriangles.empty());
    // The list holds x and y in turn, and one pair of limits serves both because the clipping
    // square spans 0 to 10 on each axis.
    for (size_t i = 0; i < clipper.clippedVertices.size(); ++i) {
        EXPECT_LE(clipper.clippedVertices[i], 10.0001f);
        EXPECT_GE(clipper.clippedVertices[i], -0.0001f);
    }
    // The corner (5, 5) keeps its texture coordinates.
    EXPECT_NEAR(clipper.clippedUVs[0] + clipper.clippedUVs[1], 0, 1e-5);
    clipper.ClipEnd();
    EXPECT_FALSE(clipper.IsClipping());
}

// Skins are compared through the region the "upper" slot shows. Lifetimes matter here: the
// skeleton uses the data, and the data's attachments use the atlas regions, so they are released
// in that order.
TEST(SkeletonKitPose, SkinsCombineAndSwapAttachments)
{
    const datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
    std::string error;
    skel::Atlas* atlas = skel::Atlas_Create(fixture.atlas.data(), fixture.atlas.size(), "", nullptr, &error);
    skel::SkeletonJson* reader = skel::SkeletonJson_Create(atlas);
    std::unique_ptr<skel::SkeletonData> data(skel::SkeletonJson_ReadSkeletonData(reader, fixture.json.data(), fixture.json.size()));
    ASSERT_NE(data, nullptr) << reader->error;
    {
        skel::Bone_SetYDown(false);
        skel::Skeleton skeleton(data.get());
        skeleton.SetSkinByName("default");
        skel::Slot* upper = skeleton.FindSlot("upper");
        ASSERT_NE(upper->attachment, nullptr);
        EXPECT_EQ(static_cast<const skel::RegionAttachment*>(upper->attachment)->region->name, "upper");
        skel::Skin combined("both");
        combined.AddSkin(*data->defaultSkin);
        // Added second, so its attachment for "upper" replaces the default skin's, and the slot
        // then shows the region "lower".
        combined.AddSkin(*data->FindSkin("blue"));
        skeleton.SetSkin(&combined);
        EXPECT_EQ(static_cast<const skel::RegionAttachment*>(upper->attachment)->region->name, "lower");
        EXPECT_FALSE(skeleton.SetSkinByName("missing"));
        // The combined skin was declared after the skeleton and is destroyed before it, so the
        // skeleton must drop it first.
        skeleton.SetSkin(nullptr);
    }
    skel::SkeletonJson_Dispose(reader);
    // Reset by hand, because at the end of the test the pointer would release the data only after
    // the atlas was gone.
    data.reset();
    skel::Atlas_Dispose(atlas);
}

}  // namespace
