/*
 * Builds curve objects from the ACRV chunk. ACRV_Load walks the offset table, ReadCurve claims the
 * slot that matches the entry's index, and AnimCurve_ReadBody and ReadChannel fill the curve.
 * Channels vary in length and lie end to end, so these last two return the offset where their data
 * stops, and the next read starts there.
 */
#include "sequences/curves/acrv_chunk.h"

#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"

#include <vector>

namespace {

constexpr uint32_t ChannelHeadSize = 16;
constexpr uint32_t PointSize = 24;

// Reads the channel record at `at`; returns the offset after it.
uint32_t ReadChannel(const DataImageReader& reader, uint32_t at, CAnimCurveChannel* channel)
{
    reader.NeedInChunk(at, ChannelHeadSize, "curve channel");
    SequenceText_Set(channel->name, reader.OptionalText(at, "curve channel name"));
    channel->curveType = reader.I32(at + 4, "curve type");
    channel->iterations = reader.I32(at + 8, "iterations");
    const uint32_t points = reader.Count(at + 12, PointSize, "point count");
    // Checked before any point is allocated, so an oversized channel fails without building its
    // list.
    const int64_t samples = channel->SampleCountFor(int32_t(points));
    if (samples > AnimCurve_MaxSamples)
        reader.Fail(at + 8, "iterations", "make %lld samples, more than %lld", static_cast<long long>(samples),
            static_cast<long long>(AnimCurve_MaxSamples));
    channel->MarkChanged();
    std::vector<CCurvePoint*> list(points);
    uint32_t point = at + ChannelHeadSize;
    for (CCurvePoint*& entry : list) {
        entry = new CCurvePoint;
        float* fields[] = {&entry->posx, &entry->value, &entry->inHandleX, &entry->inHandleY, &entry->outHandleX,
            &entry->outHandleY};
        for (uint32_t i = 0; i < 6; ++i) *fields[i] = reader.Read<float>(point + 4 * i, "point");
        // The point is marked after its channel, whose UpdateChangeStamp rebuilds when a point has
        // changed since the channel's own stamp.
        entry->MarkChanged();
        point += PointSize;
    }
    channel->SetPoints(list.data(), int32_t(points));
    // With two points and `at` 100, the points start at 116 and this returns 164.
    return point;
}

void ReadCurve(const DataImageReader& reader, uint32_t record, int32_t slot)
{
    reader.NeedInChunk(record, 12, "curve");
    CAnimCurve* curve = CAnimCurveManager::CreateCurveAt(slot);
    // Fail has to leave by throwing, since the next line uses the curve.
    if (curve == nullptr) reader.Fail(record, "curve", "goes to slot %d, which already holds a curve", slot);
    SequenceText_Set(curve->name, reader.OptionalText(record, "curve name"));
    AnimCurve_ReadBody(reader, record + 4, curve);
    // Set here and not in AnimCurve_ReadBody, which also reads embedded curves.
    curve->isAsset = true;
}

}  // namespace

uint32_t AnimCurve_ReadBody(const DataImageReader& reader, uint32_t at, CAnimCurve* curve)
{
    reader.NeedInChunk(at, 8, "curve");
    const uint32_t channels = reader.Count(at + 4, ChannelHeadSize, "channel count");
    curve->MarkChanged();
    std::vector<CAnimCurveChannel*> list(channels);
    at += 8;
    for (CAnimCurveChannel*& channel : list) {
        channel = new CAnimCurveChannel;
        at = ReadChannel(reader, at, channel);
    }
    curve->SetChannels(list.data(), int32_t(channels));
    return at;
}

bool ACRV_Load(DataImageReader& reader)
{
    const uint32_t data = reader.Chunk().data;
    reader.NeedInChunk(data, 4, "unused word");
    const uint32_t count = reader.Count(data + 4, 4, "curve count");
    CAnimCurveManager::Reserve(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets follow the unused word and the count, so entry 3 sits at data + 20.
        const uint32_t record = reader.U32(data + 8 + 4 * i, "curve offset");
        if (record == 0) continue;
        reader.SetRecord("curve", i);
        ReadCurve(reader, record, int32_t(i));
    }
    reader.SetRecord(nullptr, 0);
    // Includes empty slots, and is not reached if a curve throws.
    g_CurveAssetCount = int32_t(count);
    return true;
}
