// Animation curves: a named set of channels, each a list of points describing a function on
// [0, 1], drawn as straight lines, a centripetal catmull-rom spline or cubic bezier segments. A
// channel samples its shape once into a table of (x, y) and interpolates linearly between
// samples; it samples again only when it or one of its points changed. Main thread only.
#pragma once

#include "sequences/model/sequence_object.h"
#include "sequences/model/sequence_tracks.h"

#include <cstdint>

enum AnimCurveType : int32_t {
    AnimCurve_Linear = 0,
    AnimCurve_CatmullRom = 1,
    AnimCurve_Bezier = 2,
};

// The most samples a channel makes (about 8 MB); a channel of more is refused by the readers and
// cut to it when a script asks for more.
constexpr int64_t AnimCurve_MaxSamples = 1048576;

class CCurvePoint : public CSequenceBaseClass {
public:
    CCurvePoint();
    float posx = 0;
    float value = 0;
    float inHandleX = 0, inHandleY = 0;  // relative to the point
    float outHandleX = 0, outHandleY = 0;
};

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    CAnimCurveChannel();
    ~CAnimCurveChannel() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void UpdateChangeStamp() override;

    float Evaluate(float x);
    bool NeedsRebuild();
    void Rebuild();
    // Room for `count` samples from the start, kept for later rebuilds, so the samplers write
    // without a check per sample.
    void ReserveSamples(int64_t count);
    // Makes the channel hold exactly these points, in this order.
    void SetPoints(CCurvePoint* const* list, int32_t count);
    // The samples the current points and settings make: more than AnimCurve_MaxSamples is
    // refused by readers.
    int64_t SampleCountFor(int32_t points) const;

    char* name = nullptr;
    int32_t curveType = AnimCurve_Linear;
    int32_t iterations = 16;
    int32_t pointCount = 0;
    CCurvePoint** points = nullptr;
    int32_t sampleCount = 0;
    int32_t sampleCapacity = 0;
    CurveSample* samples = nullptr;  // reused by later rebuilds

private:
    int32_t SampleIterations() const;
    void SampleLinear();
    void SampleBezier(int32_t steps);
    void SampleCatmullRom(int32_t steps);
};

class CAnimCurve : public CSequenceBaseClass {
public:
    CAnimCurve();
    ~CAnimCurve() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void UpdateChangeStamp() override;
    // Takes the curve out of the curve table when it is still listed.
    void PrepareFree() override;

    // Makes the curve hold exactly these channels, in this order.
    void SetChannels(CAnimCurveChannel* const* list, int32_t count);
    // Appends every sample of the channel to the track's row as (scaleX x + offsetX, scaleY y).
    void AppendChannelToRow(CSequenceParameterTrack* track, int32_t channelIndex, int32_t row, float offsetX,
        float scaleX, float scaleY);

    int32_t id = -1;  // the curve table slot; -1 until entered
    char* name = nullptr;
    int32_t channelCount = 0;
    CAnimCurveChannel** channels = nullptr;
    bool isAsset = false;
};
