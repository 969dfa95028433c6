// The rows real and colour tracks bake from their keyframes, the values they give by position,
// and the image index of a sprite-frames track.
#include "core/gc/collector_test_support.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/sequence_tracks.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks that keyframes become sample rows when a value is first asked for, and that later asks
// reuse those rows until something under the track changes. Track builds a reachable track from
// KeySpecs, Value asks for a row through GetRowValue and so causes the bake, and Row reads the
// stored samples without causing one, so Value has to come first. Sprite-frames tracks are asked
// for an image index by position instead.
struct KeySpec {
    float frame;
    float length;
    float value = 0;  // a real key's value
    uint32_t colour = 0xFFFFFFFFu;
    // With -1 the key bakes its own value or colour. Other numbers go into the key unchecked, even
    // when no curve has that id.
    int32_t curveId = -1;
    bool stretch = false;
};

class ParameterRows : public CollectorTest {
protected:
    void TearDown() override
    {
        // The curve and track tables are global and would carry over into the next test. Curves go
        // before the collector's teardown, the track table after it.
        CAnimCurveManager::FreeAll();
        CollectorTest::TearDown();
        TrackTable_Reset();
    }

    CSequenceParameterTrack* Track(int32_t type, const std::vector<KeySpec>& keys, int32_t interpolation = 1)
    {
        auto* track = static_cast<CSequenceParameterTrack*>(Track_Create(type));
        // Being a member of the global object keeps the track reachable for the collector, and the
        // trackId in the name keeps two tracks of one test apart.
        KWObjectBase::AddObjectMember(globalObject, ("track" + std::to_string(track->trackId)).c_str(), track, 7);
        track->interpolation = interpolation;
        for (const KeySpec& spec : keys) {
            // Each keyframe carries one key, on channel 0, even for colour: a single packed colour
            // or curve fills all four rows.
            KeyChannelMap channels{};
            channels.Init(1);
            if (type == TrackType_Real) {
                auto* key = new CRealTrackKey;
                key->value = spec.value;
                key->curve.curveId = spec.curveId;
                channels.Insert(0, key);
            } else {
                auto* key = new CColorTrackKey;
                key->colour = spec.colour;
                key->curve.curveId = spec.curveId;
                channels.Insert(0, key);
            }
            track->GetKeyframeStore()->AddKeyframe(spec.frame, spec.length, spec.stretch, false, channels);
        }
        return track;
    }

    static std::vector<std::pair<float, float>> Row(const CSequenceParameterTrack* track, int32_t row)
    {
        std::vector<std::pair<float, float>> samples;
        if (row >= track->channelRowCount) return samples;
        for (int32_t i = 0; i < track->rows[row].count; ++i)
            samples.emplace_back(track->rows[row].samples[i].x, track->rows[row].samples[i].y);
        return samples;
    }

    static float Value(CSequenceParameterTrack* track, int32_t row, float position, float length = 30)
    {
        float out = -1;
        EXPECT_TRUE(track->GetRowValue(row, position, length, out));
        return out;
    }

    static std::string Console(const std::function<void()>& run)
    {
        // gtest allows one stdout capture at a time, so run must not call Console itself.
        testing::internal::CaptureStdout();
        run();
        return testing::internal::GetCapturedStdout();
    }
};

using Samples = std::vector<std::pair<float, float>>;

TEST_F(ParameterRows, KeysWithoutCurvesBakeTheirValuesAcrossTheirLength)
{
    CSequenceParameterTrack* one = Track(TrackType_Real, {{10, 5, 3}});
    for (float position : {0.0f, 12.0f, 20.0f}) EXPECT_EQ(Value(one, 0, position), 3) << position;
    EXPECT_EQ(Row(one, 0), (Samples{{10, 3}, {15, 3}}));

    CSequenceParameterTrack* colour = Track(TrackType_Colour, {{10, 5, 0, 0xFF000080u}});
    // One ask bakes the other rows too: row 0 is compared below although only row 1 was asked for.
    // A colour key ends on its last frame, 10 + 5 - 1 = 14, where the real key above ends at 10 +
    // 5 = 15.
    Value(colour, 1, 10);
    EXPECT_EQ(Row(colour, 1), (Samples{{10, 128 / 255.0f}, {14, 128 / 255.0f}}));
    EXPECT_EQ(Row(colour, 0), (Samples{{10, 1}, {14, 1}}));

    CSequenceParameterTrack* blended = Track(TrackType_Real, {{0, 1, 0}, {10, 1, 10}});
    EXPECT_EQ(Row(blended, 0), Samples{}) << "nothing is baked before the first ask";
    // Keys of length 1 bake one sample each, so frame 5 lies halfway between (0, 0) and (10, 10).
    EXPECT_FLOAT_EQ(Value(blended, 0, 5), 5);
    EXPECT_EQ(Row(blended, 0), (Samples{{0, 0}, {10, 10}}));
    blended->interpolation = 0;
    EXPECT_EQ(Value(blended, 0, 5), 0);

    CSequenceParameterTrack* stretched = Track(TrackType_Real, {{20, 1, 4, 0, -1, true}});
    // A stretched key runs to the length passed in, not its own: its end sample lies at 30 + 1 =
    // 31.
    Value(stretched, 0, 20, 30);
    EXPECT_EQ(Row(stretched, 0), (Samples{{20, 4}, {31, 4}}));
}

TEST_F(ParameterRows, CurvesServeEveryRowAndAMissingOneIsReportedAtEachBake)
{
    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    auto* channel = new CAnimCurveChannel;
    CCurvePoint* points[2] = {new CCurvePoint, new CCurvePoint};
    points[1]->posx = 1;
    points[1]->value = 8;
    channel->SetPoints(points, 2);
    curve->SetChannels(&channel, 1);
    CSequenceParameterTrack* track = Track(TrackType_Real, {{0, 10, 0, 0, curve->id}});
    // The key's length spans the curve's 0 to 1: frame 5 of 10 reads it at 0.5, halfway from 0 to
    // 8.
    EXPECT_FLOAT_EQ(Value(track, 0, 5), 4);
    EXPECT_FLOAT_EQ(Value(track, 1, 5), 4) << "a one-channel curve serves row 1 too";
    points[1]->value = 16;
    // MarkChanged gives the point a new stamp, which the next ask notices from the track, and it
    // bakes again: 0.5 * 16 = 8.
    points[1]->MarkChanged();
    EXPECT_FLOAT_EQ(Value(track, 0, 5), 8) << "the rows follow a changed point";

    // No curve has id 7. The bake reports that and goes on, so the second key still gives its 2 at
    // frame 20.
    CSequenceParameterTrack* lost = Track(TrackType_Real, {{0, 10, 0, 0, 7}, {20, 1, 2}});
    float out = 0;
    EXPECT_EQ(Console([&] { lost->GetRowValue(0, 20, 30, out); }), "Could not find anim curve.\n");
    EXPECT_EQ(out, 2);
    EXPECT_EQ(Console([&] { lost->GetRowValue(0, 20, 30, out); }), "") << "no change, no bake";
    lost->GetKeyframeStore()->MarkChanged();
    EXPECT_EQ(Console([&] { lost->GetRowValue(0, 20, 30, out); }), "Could not find anim curve.\n");
}

TEST_F(ParameterRows, ColourComponentsStopAtTheEndsOfAByte)
{
    // Rows alpha, red, green, blue at 1.2, -0.1, 0.5 and 0, through a four-channel curve.
    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    std::vector<CAnimCurveChannel*> channels;
    // A colour curve's values are on a 0 to 255 scale. Equal values at both points make the result
    // the same at whatever position is asked.
    for (float value : {1.2f * 255, -0.1f * 255, 0.5f * 255, 0.0f}) {
        auto* channel = new CAnimCurveChannel;
        CCurvePoint* points[2] = {new CCurvePoint, new CCurvePoint};
        points[0]->value = points[1]->value = value;
        points[1]->posx = 1;
        channel->SetPoints(points, 2);
        channels.push_back(channel);
    }
    curve->SetChannels(channels.data(), 4);
    CSequenceParameterTrack* track = Track(TrackType_Colour, {{0, 10, 0, 0, curve->id}});
    ParameterValue value;
    ASSERT_TRUE(Track_EvaluateRoot(track, 0, 5, 30, value));
    // Row order is not byte order: row 0, alpha, is the top byte and row 1, red, the lowest. 1.2 *
    // 255 = 306 stops at 255, and 127.5 is cut to 127, not rounded up.
    EXPECT_EQ(value.colour >> 24, 255u);
    EXPECT_EQ(value.colour & 0xFF, 0u) << "a negative component is 0, not full";
    EXPECT_EQ((value.colour >> 8) & 0xFF, 127u);
    EXPECT_EQ((value.colour >> 16) & 0xFF, 0u);
}

TEST_F(ParameterRows, SpriteFramesGiveFractionalImages)
{
    CSequenceBaseTrack* track = Track_Create(TrackType_SpriteFrames);
    KWObjectBase::AddObjectMember(globalObject, "frames", track, 7);
    const auto add = [&](CKeyFrameStore* store, float frame, float length, int32_t image, bool stretch = false) {
        KeyChannelMap channels{};
        channels.Init(1);
        auto* key = new CSpriteFramesTrackKey;
        key->imageIndex = image;
        channels.Insert(0, key);
        store->AddKeyframe(frame, length, stretch, false, channels);
    };
    add(track->GetKeyframeStore(), 0, 10, 0);
    add(track->GetKeyframeStore(), 10, 10, 4);
    // Frame 5 is halfway to the next keyframe, so halfway from image 0 to 4. The last keyframe has
    // no next one and advances one image over its length: 4 + 5 / 10 = 4.5. Outside the keyframes
    // the index is -1.
    const std::pair<float, float> cases[] = {{5, 2}, {15, 4.5f}, {25, -1}, {-1, -1}};
    for (auto [x, image] : cases) EXPECT_FLOAT_EQ(SpriteFramesTrack_GetImageIndexAt(track, x), image) << x;

    // A third keyframe moved onto the second's frame, as a script's keyframe list may be: the
    // image under 12 cannot blend towards it.
    add(track->GetKeyframeStore(), 20, 10, 8);
    // The second and third keyframes are now zero frames apart, a distance no blend can divide by.
    // The second then advances like a last one: 4 + (12 - 10) / 10 = 4.2.
    track->GetKeyframeStore()->keyframes[2]->frame = 10;
    const float image = SpriteFramesTrack_GetImageIndexAt(track, 12);
    EXPECT_FLOAT_EQ(image, 4.2f);
}

}  // namespace
