// Animation curves and baked track rows against plain loops doing the same arithmetic: a channel's
// rebuild after a point change against the same samples computed into a preallocated array, a
// channel's evaluation against a bisection over a std::vector of its samples, and a real track's
// row value against the same bisection over its row, in paired rounds; "of_plain" is ours over
// plain (the goals: at most 1.5, 1.5 and 2).
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/sequence_tracks.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {


// Builds four-point curves, times the engine's work on them and relates each time to that of a
// plain loop. Each benchmark makes its channel with NewChannel, calls Evaluate or GetRowValue once
// before it reads any samples, then wraps both sides with Repeated and passes them to
// PairedRoundsOf, ours first. ReportOfPlain turns the result into the counter. The rebuild
// baselines recompute samples from kPoints, while the lookup baselines bisect a copy of the
// samples the channel or track built, so both sides search the same data.
constexpr int32_t kIterations = 16;
constexpr float kPoints[4][2] = {{0, 0}, {0.3f, 4}, {0.6f, -2}, {1, 1}};

// A 4-point channel, the only channel of a new curve in the curve table.
CAnimCurveChannel* NewChannel(int32_t curveType, int32_t* curveId = nullptr)
{
    auto* channel = new CAnimCurveChannel;
    channel->curveType = curveType;
    channel->iterations = kIterations;
    std::vector<CCurvePoint*> points;
    for (const auto& spec : kPoints) {
        auto* point = new CCurvePoint;
        point->posx = spec[0];
        point->value = spec[1];
        // PlainBezier repeats these handle offsets as its literal 0.1, so a change here has to be
        // made there too, or the two sides stop computing the same curve.
        point->outHandleX = 0.1f;
        point->inHandleX = -0.1f;
        points.push_back(point);
    }
    channel->SetPoints(points.data(), int32_t(points.size()));
    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    curve->SetChannels(&channel, 1);
    if (curveId != nullptr) *curveId = curve->id;
    return channel;
}

void ReportOfPlain(benchmark::State& state, const PairedTimes& times)
{
    // The ratio is ours over plain only while callers pass our side to PairedRoundsOf first.
    ReportSpread(state, "of_plain", RatioSpread(times.a, times.b));
}

// Writes 3 segments of 32 samples plus the end point, so out must have room for 97.
void PlainBezier(const float (&points)[4][2], CurveSample* out)
{
    const int32_t steps = 2 * kIterations;
    const float dt = 1.0f / float(steps);
    int32_t n = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const float x0 = points[i][0], y0 = points[i][1], x3 = points[i + 1][0], y3 = points[i + 1][1];
        const float x1 = x0 + 0.1f, y1 = y0, x2 = x3 - 0.1f, y2 = y3;
        // t stops at 31/32 because the segment's end is the next segment's sample at t = 0; going
        // on to 1 would store the inner points twice. The last point has no following segment and
        // is written after the loops.
        for (int32_t j = 0; j < steps; ++j) {
            const float t = float(j) * dt, u = 1 - t;
            const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            out[n++] = {w0 * x0 + w1 * x1 + w2 * x2 + w3 * x3, w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3};
        }
    }
    out[n] = {points[3][0], points[3][1]};
}

// Returns the square root of the distance between two samples, the knot spacing of a centripetal
// Catmull-Rom spline: points 4 apart give 2. Coincident points would give 0 and later a division
// by zero, so their squared distance becomes 0.0001, which gives 0.1.
double Knot(CurveSample a, CurveSample b)
{
    float d = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    if (d == 0) d = 0.0001f;
    return std::pow(std::sqrt(double(d)), 0.5);
}

// Needs 6 entries in scratch, for the four points and a copy of each end, and 49 in out, for 3
// segments of 16 samples and the end point.
void PlainCatmullRom(const float (&points)[4][2], CurveSample* scratch, CurveSample* out)
{
    float minY = 3.40282347e38f, maxY = 1.17549435e-38f;
    for (const auto& p : points) minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
    // Values are scaled down before distances are taken, so that a large value range doesn't
    // outweigh x. Here minY is -2 and scale is 6, which turns 4 into 1 and 1 into 0.5. The floor
    // of 1 keeps a flat curve from dividing by zero.
    const float scale = maxY - minY > 1 ? maxY - minY : 1;
    for (int32_t i = 0; i < 4; ++i) scratch[i + 1] = {points[i][0], (points[i][1] - minY) * (1 / scale)};
    // Each segment needs a neighbour on both sides, so the end points are doubled; Knot spaces
    // such a pair by 0.1.
    scratch[0] = scratch[1];
    scratch[5] = scratch[4];
    int32_t n = 0;
    for (int32_t s = 0; s < 3; ++s) {
        const CurveSample* p = scratch + s;
        const double t1 = Knot(p[0], p[1]), t2 = t1 + Knot(p[1], p[2]), t3 = t2 + Knot(p[2], p[3]);
        float previous = p[1].x;
        for (int32_t j = 0; j < kIterations; ++j) {
            const double t = t1 + j * (t2 - t1) / kIterations;
            // Blends linearly from a at knot tb to b at knot ta, with span = ta - tb. Three rounds
            // reduce four points to one: a1 to a3, then b1 and b2, then c.
            const auto blend = [&](double ta, double tb, double span, double ax, double ay, double bx, double by) {
                return std::pair<double, double>{float(((ta - t) * ax + (t - tb) * bx) / span),
                    float(((ta - t) * ay + (t - tb) * by) / span)};
            };
            const auto a1 = blend(t1, 0, t1, p[0].x, p[0].y, p[1].x, p[1].y);
            const auto a2 = blend(t2, t1, t2 - t1, p[1].x, p[1].y, p[2].x, p[2].y);
            const auto a3 = blend(t3, t2, t3 - t2, p[2].x, p[2].y, p[3].x, p[3].y);
            const auto b1 = blend(t2, 0, t2, a1.first, a1.second, a2.first, a2.second);
            const auto b2 = blend(t3, t1, t3 - t1, a2.first, a2.second, a3.first, a3.second);
            const auto c = blend(t2, t1, t2 - t1, b1.first, b1.second, b2.first, b2.second);
            // The spline can overshoot in x, so x is held between the previous sample and the
            // segment's end. This keeps the samples sorted, as a bisection requires.
            const float x = std::min(std::max(float(c.first), previous), p[2].x);
            previous = x;
            out[n++] = {x, float(c.second) * scale + minY};
        }
    }
    out[n] = {points[3][0], points[3][1]};
}

// Needs at least two samples sorted by x, because it reads mid + 1. hi starts at the last index
// and mid stays below it, so with 97 samples an x of 1 ends on the pair 95 and 96.
float PlainEvaluate(const std::vector<CurveSample>& samples, float x)
{
    const float t = std::min(1.0f, std::max(0.0f, x));
    int32_t lo = 0, hi = int32_t(samples.size()) - 1, mid = hi / 2;
    while (mid != lo) {
        if (samples[size_t(mid)].x <= t) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    const CurveSample a = samples[size_t(mid)], b = samples[size_t(mid) + 1];
    // Two samples at the same x would divide by zero, so the first one's value is taken.
    return a.x == b.x ? a.y : a.y + (t - a.x) / (b.x - a.x) * (b.y - a.y);
}

template <int32_t CurveType>
void CurveRebuild(benchmark::State& state)
{
    CAnimCurveChannel* channel = NewChannel(CurveType);
    // Comes before sampleCount is read to size the plain array.
    channel->Evaluate(0.5f);
    std::vector<CurveSample> scratch(6), plain(size_t(channel->sampleCount) + 1);
    const PairedSide ours = Repeated([channel] {
        // The mark makes the following Evaluate rebuild the samples, so a repetition pays for one
        // rebuild and one lookup; without it only the lookup would be timed.
        channel->points[1]->MarkChanged();
        benchmark::DoNotOptimize(channel->Evaluate(0.5f));
    });
    const PairedSide baseline = Repeated([&] {
        if (CurveType == AnimCurve_Bezier) PlainBezier(kPoints, plain.data());
        else PlainCatmullRom(kPoints, scratch.data(), plain.data());
        benchmark::DoNotOptimize(plain.data());
    });
    ReportOfPlain(state, PairedRoundsOf(state, ours, baseline));
}

void BM_CurveRebuild_Bezier4x16(benchmark::State& state) { CurveRebuild<AnimCurve_Bezier>(state); }
void BM_CurveRebuild_CatmullRom4x16(benchmark::State& state) { CurveRebuild<AnimCurve_CatmullRom>(state); }

void BM_CurveEvaluate_1000(benchmark::State& state)
{
    CAnimCurveChannel* channel = NewChannel(AnimCurve_Bezier);
    channel->Evaluate(0);
    const std::vector<CurveSample> samples(channel->samples, channel->samples + channel->sampleCount);
    const PairedSide ours = Repeated([channel] {
        // Dividing by 999 spreads the lookups from exactly 0 to exactly 1.
        for (int32_t i = 0; i < 1000; ++i) benchmark::DoNotOptimize(channel->Evaluate(float(i) / 999));
    });
    const PairedSide baseline = Repeated([&samples] {
        for (int32_t i = 0; i < 1000; ++i) benchmark::DoNotOptimize(PlainEvaluate(samples, float(i) / 999));
    });
    ReportOfPlain(state, PairedRoundsOf(state, ours, baseline));
}

void BM_RowValue_1000(benchmark::State& state)
{
    auto* track = static_cast<CSequenceParameterTrack*>(Track_Create(TrackType_Real));
    track->interpolation = 1;
    int32_t curveId = -1;
    NewChannel(AnimCurve_Bezier, &curveId);
    // The eight keys, at 0, 10 and so on up to 70, share one curve id but are separate key
    // objects.
    for (int32_t k = 0; k < 8; ++k) {
        auto* key = new CRealTrackKey;
        key->channel = 0;
        key->curve.curveId = curveId;
        KeyChannelMap channels{};
        channels.Init(1);
        channels.Insert(0, key);
        track->GetKeyframeStore()->AddKeyframe(float(k * 10), 10, false, false, channels);
    }
    float out = 0;
    // Has to run before rows[0] is read, since the baseline copies that row's samples.
    track->GetRowValue(0, 0, 80, out);
    const SampleRow& row = track->rows[0];
    const std::vector<CurveSample> samples(row.samples, row.samples + row.count);
    const PairedSide ours = Repeated([track, &out] {
        for (int32_t i = 0; i < 1000; ++i) {
            track->GetRowValue(0, float(i) * 0.08f, 80, out);
            benchmark::DoNotOptimize(out);
        }
    });
    const PairedSide baseline = Repeated([&samples] {
        for (int32_t i = 0; i < 1000; ++i) {
            const float t = float(i) * 0.08f;
            // Here hi is one past the last index, unlike in PlainEvaluate, so mid can end on the
            // last sample. That one has no successor and its value is used as it is. The row must
            // not be empty.
            int32_t lo = 0, hi = int32_t(samples.size()), mid = hi / 2;
            while (mid != lo) {
                if (t >= samples[size_t(mid)].x) lo = mid;
                else hi = mid;
                mid = (lo + hi) / 2;
            }
            float value = samples[size_t(mid)].y;
            if (size_t(mid) + 1 < samples.size()) {
                const CurveSample a = samples[size_t(mid)], b = samples[size_t(mid) + 1];
                const float h = b.x - a.x > 0 ? (t - a.x) / (b.x - a.x) : 0;
                value = (1 - h) * a.y + h * b.y;
            }
            benchmark::DoNotOptimize(value);
        }
    });
    ReportOfPlain(state, PairedRoundsOf(state, ours, baseline));
}

}  // namespace

BENCHMARK(BM_CurveRebuild_Bezier4x16)->Iterations(1);
BENCHMARK(BM_CurveRebuild_CatmullRom4x16)->Iterations(1);
BENCHMARK(BM_CurveEvaluate_1000)->Iterations(1);
BENCHMARK(BM_RowValue_1000)->Iterations(1);
