// Sampling a channel into its table of (x, y) and evaluating it between samples.
#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "sequences/curves/anim_curve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

struct Pair {
    double x, y;
};

// Shared by every catmull-rom sampling; it only grows.
std::vector<CurveSample> catmullRomScratch;

// Bezier segments take two steps per iteration, catmull-rom segments one.
int32_t StepsPerIteration(int32_t curveType) { return curveType == AnimCurve_Bezier ? 2 : 1; }

// (t_a - t) * a + (t - t_b) * b, over the span, with each component rounded to float.
Pair Blend(double ta, double tb, double span, double t, Pair a, Pair b)
{
    return {float(((ta - t) * a.x + (t - tb) * b.x) / span), float(((ta - t) * a.y + (t - tb) * b.y) / span)};
}

// The knot distance of the centripetal spline: the square root of the distance between two points.
// Coincident points count as 0.01 apart, which gives a step of 0.1, so the knots stay distinct and
// Blend does not divide by a zero span. The doubled end points of SampleCatmullRom depend on this.
double KnotStep(const CurveSample& a, const CurveSample& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    float squared = dx * dx + dy * dy;
    if (squared == 0) squared = 0.0001f;
    return std::pow(std::sqrt(double(squared)), 0.5);
}

}  // namespace

// A curved channel makes its steps for each segment plus one closing sample. With 3 points and 16
// iterations, bezier makes 2 * 2 * 16 + 1 = 65 and catmull-rom 2 * 16 + 1 = 33. The product is
// taken in 64 bits, so that a large iteration count can still be compared with the limit.
int64_t CAnimCurveChannel::SampleCountFor(int32_t points) const
{
    if (curveType != AnimCurve_Bezier && curveType != AnimCurve_CatmullRom) return points;
    if (points < 2) return 0;
    return int64_t(points - 1) * StepsPerIteration(curveType) * std::max(iterations, 0) + 1;
}

// The iterations the samples use: the channel's own, cut so that the samples stay within
// AnimCurve_MaxSamples.
int32_t CAnimCurveChannel::SampleIterations() const
{
    if (SampleCountFor(pointCount) <= AnimCurve_MaxSamples) return std::max(iterations, 0);
    const int64_t perIteration = int64_t(pointCount - 1) * StepsPerIteration(curveType);
    // One sample is set aside for the closing point before dividing. For a bezier of 3 points,
    // 1048575 / 4 gives 262143 iterations, or 1048573 samples.
    const int32_t cut = int32_t((AnimCurve_MaxSamples - 1) / perIteration);
    DebugConsolePrintf("Animation curve channel with %d iterations makes too many samples, using %d\n", iterations,
        cut);
    return cut;
}

void CAnimCurveChannel::ReserveSamples(int64_t count)
{
    if (count <= sampleCapacity) return;
    sampleCapacity = int32_t(count);
    MemoryManager_ReallocPtr(samples, sizeof(CurveSample) * uint64_t(sampleCapacity), __FILE__, __LINE__);
}

void CAnimCurveChannel::SampleLinear()
{
    ReserveSamples(pointCount);
    for (int32_t i = 0; i < pointCount; ++i) samples[sampleCount++] = {points[i]->posx, points[i]->value};
}

// Each segment is sampled from its start up to, but not including, its end, because the next
// segment starts there; the last point is added once after the loop. With zero iterations only
// that last point is written.
void CAnimCurveChannel::SampleBezier(int32_t iterationCount)
{
    const int32_t steps = 2 * iterationCount;
    const float dt = 1.0f / float(steps);
    ReserveSamples(int64_t(pointCount - 1) * steps + 1);
    CurveSample* out = samples;
    for (int32_t i = 0; i + 1 < pointCount; ++i) {
        const CCurvePoint& a = *points[i];
        const CCurvePoint& b = *points[i + 1];
        const float x0 = a.posx, y0 = a.value;
        const float x3 = b.posx, y3 = b.value;
        const float x1 = x0 + a.outHandleX, y1 = y0 + a.outHandleY;
        const float x2 = x3 + b.inHandleX, y2 = y3 + b.inHandleY;
        for (int32_t j = 0; j < steps; ++j) {
            const float t = float(j) * dt;
            const float u = 1.0f - t;
            // The cubic Bernstein weights, which sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375
            // and 0.125.
            const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
            *out++ = {w0 * x0 + w1 * x1 + w2 * x2 + w3 * x3, w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3};
        }
    }
    const CCurvePoint& last = *points[pointCount - 1];
    *out++ = {last.posx, last.value};
    sampleCount = int32_t(out - samples);
}

void CAnimCurveChannel::SampleCatmullRom(int32_t iterationCount)
{
    const int32_t n = pointCount;
    ReserveSamples(int64_t(n - 1) * iterationCount + 1);
    // Two places more than the points, for the copies of the first and last point that give the
    // end segments their outer neighbours.
    if (catmullRomScratch.size() < size_t(n) + 2) catmullRomScratch.resize(size_t(n) + 2);
    CurveSample* scratch = catmullRomScratch.data();
    // The floor is the smallest positive normal float, so an all-negative channel is measured
    // from it rather than from its largest value.
    float minY = FLT_MAX;
    float maxY = FLT_MIN;
    for (int32_t i = 0; i < n; ++i) {
        minY = std::min(minY, points[i]->value);
        maxY = std::max(maxY, points[i]->value);
    }
    // Values are shifted to start at minY and shrunk when they span more than 1, so that large
    // values do not swamp x in the knot distances. Values 10 and 30 become 0 and 1; 0.2 and 0.6
    // become 0 and 0.4. The sample line below undoes both steps.
    const float scale = maxY - minY > 1 ? maxY - minY : 1;
    for (int32_t i = 0; i < n; ++i) scratch[i + 1] = {points[i]->posx, (points[i]->value - minY) * (1 / scale)};
    scratch[0] = scratch[1];
    scratch[n + 1] = scratch[n];

    for (int32_t s = 0; s + 1 < n; ++s) {
        const Pair p0{scratch[s].x, scratch[s].y}, p1{scratch[s + 1].x, scratch[s + 1].y};
        const Pair p2{scratch[s + 2].x, scratch[s + 2].y}, p3{scratch[s + 3].x, scratch[s + 3].y};
        // The knots are 0, t1, t2 and t3, and the curve is drawn between t1 and t2. Three rounds
        // of blending reduce the four points to one; at t = t1 the result is p1 itself, so
        // segments join at their points.
        const double t1 = KnotStep(scratch[s], scratch[s + 1]);
        const double t2 = t1 + KnotStep(scratch[s + 1], scratch[s + 2]);
        const double t3 = t2 + KnotStep(scratch[s + 2], scratch[s + 3]);
        float previousX = scratch[s + 1].x;
        for (int32_t j = 0; j < iterationCount; ++j) {
            const double t = t1 + j * (t2 - t1) / iterationCount;
            const Pair a1 = Blend(t1, 0, t1, t, p0, p1);
            const Pair a2 = Blend(t2, t1, t2 - t1, t, p1, p2);
            const Pair a3 = Blend(t3, t2, t3 - t2, t, p2, p3);
            const Pair b1 = Blend(t2, 0, t2, t, a1, a2);
            const Pair b2 = Blend(t3, t1, t3 - t1, t, a2, a3);
            const Pair c = Blend(t2, t1, t2 - t1, t, b1, b2);
            // Keeps x from running backwards or past the segment's end, since Evaluate bisects the
            // samples by x and needs them in order.
            float x = std::max(float(c.x), previousX);
            x = std::min(x, scratch[s + 2].x);
            previousX = x;
            samples[sampleCount++] = {x, float(c.y) * scale + minY};
        }
    }
    const CCurvePoint& last = *points[n - 1];
    samples[sampleCount++] = {last.posx, last.value};
}

void CAnimCurveChannel::Rebuild()
{
    sampleCount = 0;
    if (curveType == AnimCurve_Bezier || curveType == AnimCurve_CatmullRom) {
        // Too few points leave the channel without samples, so NeedsRebuild stays true and
        // Evaluate returns 0.
        if (pointCount < 2) {
            DebugConsolePrintf("%s", curveType == AnimCurve_Bezier
                    ? "Cannot evaluate bezier animation curve, a minimum of 2 points is required"
                    : "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
        } else if (curveType == AnimCurve_Bezier) {
            SampleBezier(SampleIterations());
        } else {
            SampleCatmullRom(SampleIterations());
        }
    } else {
        SampleLinear();
    }
    // Raises the channel's stamp to the newest of its points, so that NeedsRebuild does not
    // measure them against an older one.
    for (int32_t i = 0; i < pointCount; ++i) modifiedStamp = std::max(modifiedStamp, points[i]->modifiedStamp);
}

// The points are walked at most once per value of the change counter. A true answer for a changed
// point is given only once per counter value as well, because validatedStamp has already moved;
// the caller must rebuild at once, as both callers here do.
bool CAnimCurveChannel::NeedsRebuild()
{
    if (sampleCount == 0) return true;
    if (validatedStamp >= g_SequenceChangeCounter) return false;
    validatedStamp = g_SequenceChangeCounter;
    for (int32_t i = 0; i < pointCount; ++i)
        if (points[i]->HasChangedSince(modifiedStamp)) return true;
    return false;
}

float CAnimCurveChannel::Evaluate(float x)
{
    // The rebuild takes a stamp of its own: one equal to the counter would equal the stamp of the
    // next point change, which would then go unseen.
    if (NeedsRebuild()) {
        Rebuild();
        MarkChanged();
    }
    if (sampleCount == 0) return 0;
    if (sampleCount == 1) return samples[0].y;
    // Holds x within [0, 1]; a NaN fails the comparison in std::max and becomes 0.
    const float t = std::min(1.0f, std::max(0.0f, x));
    int32_t lo = 0, hi = sampleCount - 1, mid = hi / 2;
    // Ends with mid on the last sample at or before t, or on 0, and always below the last index,
    // so mid + 1 exists. With samples at 0, 0.25, 0.5, 0.75 and 1 and t = 0.6, mid goes 2, 3, 2.
    while (mid != lo) {
        if (samples[mid].x <= t) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    const CurveSample a = samples[mid];
    const CurveSample b = samples[mid + 1];
    // Two samples at the same x form a vertical step, where the division below would be by zero.
    if (a.x == b.x) return a.y;
    return a.y + (t - a.x) / (b.x - a.x) * (b.y - a.y);
}

void CAnimCurve::AppendChannelToRow(CSequenceParameterTrack* track, int32_t channelIndex, int32_t row, float offsetX,
    float scaleX, float scaleY)
{
    if (channelIndex < 0 || channelIndex >= channelCount || channels[channelIndex] == nullptr) return;
    CAnimCurveChannel* channel = channels[channelIndex];
    if (channel->NeedsRebuild()) {
        channel->Rebuild();
        channel->MarkChanged();
    }
    // The row is added to, not cleared first. With scaleX 30 and offsetX 10, a sample at x 0.5
    // lands at 25.
    for (int32_t i = 0; i < channel->sampleCount; ++i)
        track->AddRowSample(row) = {scaleX * channel->samples[i].x + offsetX, scaleY * channel->samples[i].y};
}
