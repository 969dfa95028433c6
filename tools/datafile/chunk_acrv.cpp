// ACRV: the animation curves, {u32 unused; i32 count; u32 offset[count]} and a record per present
// slot: {name; u32 unused; i32 channel count; channels {name; i32 curve type; i32 iterations;
// i32 point count; points of six f32}}. The runner puts curve i in slot i of its curve table.
#include "datafile/chunks.h"

#include <algorithm>

namespace datafile {

namespace {

constexpr uint32_t curveHeadSize = 12;
constexpr uint32_t channelHeadSize = 16;
constexpr uint32_t pointSize = 24;
// The runner refuses a channel that samples into more than this many points.
constexpr int64_t mostSamples = 1048576;

void WriteCurve(ImageWriter& writer, const AnimCurve& curve)
{
    writer.OptionalTextRef(curve.name);
    WriteCurveBody(writer, curve);
}

int64_t SampleCount(int32_t curveType, int32_t iterations, uint32_t points)
{
    if (curveType != 1 && curveType != 2) return points;
    if (points < 2) return 0;
    return int64_t(points - 1) * (curveType == 2 ? 2 : 1) * std::max(iterations, 0) + 1;
}

// Returns the size of the record at `record`.
uint32_t CheckCurve(ImageChecker& checker, uint32_t record)
{
    checker.OptionalTextRef(record, "name");
    const uint32_t channels = checker.Count(record + 8, channelHeadSize, "channel count");
    uint32_t at = record + curveHeadSize;
    for (uint32_t i = 0; i < channels; ++i) {
        ImageChecker::Record scope(checker, "channel", i);
        checker.Need(at, channelHeadSize, "channel");
        checker.OptionalTextRef(at, "name");
        const int32_t curveType = checker.I32(at + 4, "curve type");
        const int32_t iterations = checker.I32(at + 8, "iterations");
        const uint32_t points = checker.Count(at + 12, pointSize, "point count");
        const int64_t samples = SampleCount(curveType, iterations, points);
        if (samples > mostSamples)
            checker.Fail(at + 8, "iterations", Format("make %lld samples, more than %lld", static_cast<long long>(samples), static_cast<long long>(mostSamples)));
        at += channelHeadSize + pointSize * points;
    }
    return at - record;
}

void CheckAcrv(ImageChecker& checker, const ChunkView& chunk)
{
    checker.Need(chunk.data, 4, "unused word");
    const uint32_t list = chunk.data + 4;
    const uint32_t count = checker.Count(list, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        const std::string slot = Format("curve %u", i);
        const uint32_t record = checker.OptionalRecordRef(list + 4 + 4 * i, curveHeadSize, slot);
        if (record == 0) continue;
        ImageChecker::Record scope(checker, "curve", i);
        checker.ClaimRecord("curve", record, CheckCurve(checker, record), slot);
    }
}

}  // namespace

void WriteCurveBody(ImageWriter& writer, const AnimCurve& curve)
{
    writer.U32(0);
    writer.I32(static_cast<int32_t>(curve.channels.size()));
    for (const AnimCurveChannel& channel : curve.channels) {
        writer.OptionalTextRef(channel.name);
        writer.I32(channel.curveType);
        writer.I32(channel.iterations);
        writer.I32(static_cast<int32_t>(channel.points.size()));
        for (const auto& point : channel.points)
            for (float value : point) writer.F32(value);
    }
}

const ChunkKind chunkAcrv = {
    "ACRV",
    4,
    [](const Game& game) { return !game.animCurves.empty(); },
    [](ImageWriter& writer, const Game& game) {
        writer.U32(0);
        WriteRecordSlots(writer, game.animCurves, WriteCurve);
    },
    CheckAcrv,
    nullptr,
};

}  // namespace datafile
