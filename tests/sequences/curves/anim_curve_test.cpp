// Animation curve channels: the samples of each shape, evaluation between them, rebuilding only
// after a change, channels too small to sample, and the cap on the number of samples.
#include "core/gc/collector_test_support.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The handles default to zero, so linear and Catmull-Rom points need only a position and a value.
// The outgoing handle comes before the incoming one in an initializer.
struct PointSpec {
    float posx, value;
    float outHandleX = 0, outHandleY = 0, inHandleX = 0, inHandleY = 0;
};

class AnimCurves : public CollectorTest {
protected:
    void TearDown() override
    {
        // The table is what keeps the curves alive for the collector, so it is emptied before the
        // collector fixture is taken down.
        CAnimCurveManager::FreeAll();
        CollectorTest::TearDown();
    }

    // A channel of a new curve in the table, so that the collector keeps it.
    CAnimCurveChannel* Channel(int32_t curveType, int32_t iterations, const std::vector<PointSpec>& specs)
    {
        CAnimCurve* curve = CAnimCurveManager::CreateCurve();
        CAnimCurveChannel* channel = new CAnimCurveChannel;
        channel->curveType = curveType;
        channel->iterations = iterations;
        std::vector<CCurvePoint*> points;
        for (const PointSpec& spec : specs) {
            CCurvePoint* point = new CCurvePoint;
            point->posx = spec.posx;
            point->value = spec.value;
            point->outHandleX = spec.outHandleX;
            point->outHandleY = spec.outHandleY;
            point->inHandleX = spec.inHandleX;
            point->inHandleY = spec.inHandleY;
            points.push_back(point);
        }
        // The vector dies when this function returns, while tests go on using channel->points, so
        // SetPoints has to keep its own list of the pointers.
        channel->SetPoints(points.data(), int32_t(points.size()));
        curve->SetChannels(&channel, 1);
        return channel;
    }

    // GoogleTest allows one stdout capture at a time, so run must not capture output itself.
    static std::string Console(const std::function<void()>& run)
    {
        testing::internal::CaptureStdout();
        run();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(AnimCurves, ALinearChannelInterpolatesAndClampsItsInput)
{
    CAnimCurveChannel* channel = Channel(AnimCurve_Linear, 16, {{0, 0}, {1, 10}});
    // Inputs outside 0 to 1 take the nearest end: -1 gives 0 and 2 gives 10. NaN answers like the
    // start, and exactly 1 must give the last value although no sample follows it.
    const std::pair<float, float> cases[] = {{0.25f, 2.5f}, {-1, 0}, {2, 10}, {NAN, 0}, {1, 10}};
    for (auto [x, y] : cases) EXPECT_FLOAT_EQ(channel->Evaluate(x), y) << x;
    // A linear channel has one sample per point, whatever its iterations; the 16 plays no part
    // here.
    EXPECT_EQ(channel->sampleCount, 2);
}

TEST_F(AnimCurves, SplineChannelsSampleFromPointToPoint)
{
    CAnimCurveChannel* bezier = Channel(AnimCurve_Bezier, 16, {{0, 0, 0.3f, 1}, {1, 5, 0, 0, -0.3f, 0}});
    // Samples are built on the first evaluation, so this call is needed before they can be looked
    // at; its result does not matter.
    bezier->Evaluate(0.5f);
    // One span at 16 iterations makes 2 * 16 steps and a closing sample, 33 in all, so index 32 is
    // the last point.
    ASSERT_EQ(bezier->sampleCount, 33);
    EXPECT_EQ(bezier->samples[0].x, 0);
    EXPECT_EQ(bezier->samples[0].y, 0);
    EXPECT_EQ(bezier->samples[32].x, 1);
    EXPECT_EQ(bezier->samples[32].y, 5);

    CAnimCurveChannel* catmull = Channel(AnimCurve_CatmullRom, 4, {{0, 0}, {0.5f, 8}, {1, 2}});
    catmull->Evaluate(0.5f);
    // Here a span takes 4 steps, not twice that: two spans and a closing sample make 9. The middle
    // point therefore falls on sample 4 and the last on sample 8.
    ASSERT_EQ(catmull->sampleCount, 9);
    // Neighbouring samples may share an x, but x must not step back.
    for (int32_t i = 1; i < catmull->sampleCount; ++i) EXPECT_GE(catmull->samples[i].x, catmull->samples[i - 1].x) << i;
    EXPECT_EQ(catmull->samples[4].x, 0.5f);
    EXPECT_FLOAT_EQ(catmull->samples[4].y, 8);
    EXPECT_EQ(catmull->samples[8].y, 2);

    // Both points coincide, so the width and the value range of the channel are zero. Dividing by
    // either would leave NaN or infinity in the samples.
    CAnimCurveChannel* doubled = Channel(AnimCurve_CatmullRom, 4, {{0.5f, 1}, {0.5f, 1}});
    doubled->Evaluate(0.5f);
    for (int32_t i = 0; i < doubled->sampleCount; ++i) {
        EXPECT_TRUE(std::isfinite(doubled->samples[i].x)) << i;
        EXPECT_TRUE(std::isfinite(doubled->samples[i].y)) << i;
    }
}

// The spline's value range starts from the smallest positive float rather than the lowest one, so
// a channel wholly below zero is scaled from that bound: its knots, and so its samples, are not the
// mirror of the same channel above zero. Pinned, since the rule is deliberate and deterministic.
TEST_F(AnimCurves, AnAllNegativeCatmullRomChannelIsNotTheMirrorOfItsPositiveTwin)
{
    CAnimCurveChannel* negative = Channel(AnimCurve_CatmullRom, 4, {{0, -2}, {0.5f, -8}, {1, -4}});
    CAnimCurveChannel* positive = Channel(AnimCurve_CatmullRom, 4, {{0, 2}, {0.5f, 8}, {1, 4}});
    negative->Evaluate(0.5f);
    positive->Evaluate(0.5f);
    ASSERT_EQ(negative->sampleCount, 9);
    // Samples 0, 4 and 8 fall on the points themselves and would say nothing about the knots, so
    // the pinned ones lie between points: 1 and 2 in the first span, 5 and 7 in the second.
    const struct {
        int32_t sample;
        float x, y;
    } pinned[] = {{1, 0.059783686f, -2.99806499f}, {2, 0.189178437f, -5.01857042f}, {5, 0.642171741f, -7.44763613f},
        {7, 0.936581254f, -4.70235252f}};
    for (const auto& [sample, x, y] : pinned) {
        EXPECT_FLOAT_EQ(negative->samples[sample].x, x) << sample;
        EXPECT_FLOAT_EQ(negative->samples[sample].y, y) << sample;
        // The x values are compared because a true mirror would share them, while y differs by its
        // sign in any case.
        EXPECT_NE(negative->samples[sample].x, positive->samples[sample].x) << sample;
    }
}

TEST_F(AnimCurves, SamplesAreRebuiltOnlyAfterAPointChanged)
{
    CAnimCurveChannel* channel = Channel(AnimCurve_Linear, 16, {{0, 0}, {1, 10}});
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5);
    // A rebuild would undo this.
    channel->samples[1].y = 20;
    // Halfway between 0 and the hand-written 20. A rebuild would have put 10 back into the sample
    // and given 5.
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 10) << "no change, no rebuild";
    channel->points[1]->value = 30;
    // The value is written as a plain field, so the change has to be reported to make the channel
    // build its samples again.
    channel->points[1]->MarkChanged();
    // Halfway between 0 and the new 30, which also shows that the 20 written by hand is gone.
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 15);
    channel->samples[1].y = 20;
    // The rebuild used up the change mark, so this second edit of the sample survives.
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 10) << "one change, one rebuild";
}

TEST_F(AnimCurves, ChannelsWithoutTwoSamplesAnswerWithoutReadingPastThem)
{
    struct Case {
        int32_t curveType;
        std::vector<PointSpec> points;
        float expected;
        const char* console;
    };
    // A linear channel copes with fewer than two points: none gives 0, and one gives its own value
    // everywhere. The spline shapes print their message and answer 0, even when a single point
    // holds 7.
    const Case cases[] = {
        {AnimCurve_Linear, {}, 0, ""},
        {AnimCurve_Linear, {{0.5f, 7}}, 7, ""},
        {AnimCurve_Bezier, {{0.5f, 7}}, 0, "Cannot evaluate bezier animation curve, a minimum of 2 points is required"},
        {AnimCurve_CatmullRom, {}, 0, "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required"},
    };
    for (const Case& c : cases) {
        CAnimCurveChannel* channel = Channel(c.curveType, 16, c.points);
        // No case expects -1, so it would show up if the evaluation never ran.
        float value = -1;
        // The whole output is compared, so the linear cases also prove that nothing is printed.
        EXPECT_EQ(Console([&] { value = channel->Evaluate(0.3f); }), c.console);
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(AnimCurves, IterationsPastTheSampleCapAreCut)
{
    CAnimCurveChannel* channel = Channel(AnimCurve_Bezier, 1 << 30, {{0, 0}, {1, 1}});
    // 2 * 2^30 + 1 is two more than a 32-bit signed integer can hold, so the count has to be
    // worked out in 64 bits before it is capped.
    EXPECT_EQ(channel->SampleCountFor(2), 2147483649LL);
    const std::string console = Console([&] { channel->Evaluate(0.5f); });
    EXPECT_NE(console.find("too many samples"), std::string::npos) << console;
    EXPECT_LE(channel->sampleCount, AnimCurve_MaxSamples);
    // The cut must not go too far either: more than half of the cap stays in use.
    EXPECT_GT(channel->sampleCount, AnimCurve_MaxSamples / 2);
    // Fewer samples must still span the whole channel, up to its last point.
    EXPECT_EQ(channel->samples[channel->sampleCount - 1].x, 1);
    // Both points have zero handles and equal x and y, so the curve is the line y = x and the
    // expected value is the input.
    EXPECT_NEAR(channel->Evaluate(0.5f), 0.5f, 1e-3);
}

TEST_F(AnimCurves, NamesFindTheLowestIdAndEveryPlaceAfterADestroyedCurveIsReused)
{
    // A braced list is evaluated from left to right, so the curves get the ids 0, 1 and 2 in array
    // order.
    CAnimCurve* curves[3] = {CAnimCurveManager::CreateCurve(), CAnimCurveManager::CreateCurve(),
        CAnimCurveManager::CreateCurve()};
    SequenceText_Set(curves[1]->name, "curve_shared");
    SequenceText_Set(curves[2]->name, "curve_shared");
    // Curves 1 and 2 share the name and the lower id wins. The next check shows that case matters.
    EXPECT_EQ(CAnimCurveManager::FindByName("curve_shared"), 1);
    EXPECT_EQ(CAnimCurveManager::FindByName("curve_Shared"), -1);
    // Curve 0 exists but was never named; it answers null just like the ids outside the table
    // below.
    EXPECT_EQ(CAnimCurveManager::GetName(0), nullptr);
    EXPECT_EQ(CAnimCurveManager::GetName(-1), nullptr);
    EXPECT_EQ(CAnimCurveManager::GetName(99), nullptr);
    CAnimCurveManager::DestroyCurve(curves[1]);
    EXPECT_FALSE(CAnimCurveManager::Contains(curves[1]));
    EXPECT_EQ(CAnimCurveManager::FindByName("curve_shared"), 2);
    // The freed place 1 is taken again before the table grows to a fourth.
    EXPECT_EQ(CAnimCurveManager::CreateCurve()->id, 1);
}

}  // namespace
