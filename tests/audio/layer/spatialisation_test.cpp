/*
 * Checks the path from a source's position to its speaker gains and pitch. ALC_InitPanning derives
 * a device's channel count, speaker order and panning table from its output format, so it has to
 * run before gains are computed. ALsource_CalcParams then combines distance, cone, gain limits,
 * panning and Doppler shift into one result. The tests build devices, contexts and sources as
 * plain structures and need no current context.
 */
#include "audio/layer/al_device.h"
#include "audio/layer/spatialisation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zorove_al;

namespace {

constexpr float kRootHalf = 0.70710678f;

ALCdevice_struct DeviceWith(int format)
{
    ALCdevice_struct device;
    device.format = format;
    ALC_InitPanning(&device);
    return device;
}

float Radians(float degrees)
{
    return degrees * 3.1415927f / 180.0f;
}

TEST(DistanceGain, EveryModelFollowsItsFormula)
{
    // The range factor shared by both ranged models. For d = 6, r = 1, m = 11 it is 0.5 to the
    // power 6/11, about 0.685, which the rows then divide by the distance.
    const auto ranged = [](float d, float r, float m) { return std::pow((m - d) / (m - r), d / m); };
    struct Row {
        int model;
        float d, r, m, f;
        float gain;
    };
    // The edge rows keep the gain finite and not negative. Linear distance gives 1 + 0.5 / 10 =
    // 1.05 inside the reference distance but stops at 0 beyond the maximum. Equal reference and
    // maximum distances don't divide by zero. Model 0 and an unknown model ignore distance.
    const Row rows[] = {
        {AL_INVERSE_DISTANCE, 3, 1, 10, 1, 1.0f / 3},
        {AL_INVERSE_DISTANCE, 3, 0, 10, 1, 1},
        {AL_INVERSE_DISTANCE_CLAMPED, 50, 1, 10, 1, 0.1f},
        {AL_INVERSE_DISTANCE_CLAMPED, 50, 10, 5, 1, 1},
        {AL_LINEAR_DISTANCE, 0.5f, 1, 11, 1, 1.05f},
        {AL_LINEAR_DISTANCE, 20, 1, 11, 1, 0},
        {AL_LINEAR_DISTANCE_CLAMPED, 0.5f, 1, 11, 1, 1},
        {AL_LINEAR_DISTANCE, 5, 4, 4, 1, 1},
        {AL_EXPONENT_DISTANCE, 4, 1, 10, 2, 1.0f / 16},
        {AL_EXPONENT_DISTANCE_CLAMPED, 0.5f, 1, 10, 2, 1},
        {AL_RANGED_INVERSE_DISTANCE, 6, 1, 11, 1, ranged(6, 1, 11) / 6},
        {AL_RANGED_EXPONENT_DISTANCE, 6, 1, 11, 1, ranged(6, 1, 11) / 6},
        {AL_RANGED_INVERSE_DISTANCE, 6, 5, 5, 1, 5.0f / 6},
        {0, 100, 1, 10, 1, 1},
        {0x4242, 100, 1, 10, 1, 1},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(DistanceGain(row.model, row.d, row.r, row.m, row.f), row.gain, 1e-6f)
            << std::hex << row.model << std::dec << " at " << row.d;
    }
}

// The overall gain of a relative source two units ahead, read on an unpanned channel.
float SourceGain(void (*adjust)(ALsource_struct&))
{
    ALCcontext_struct context;
    const ALCdevice_struct device = DeviceWith(AL_FORMAT_STEREO_FLOAT32);
    ALsource_struct source;
    // Relative to the listener and at its reference distance, the source has a distance gain of 1,
    // so any other result comes from what adjust changed.
    source.relative = true;
    source.position[2] = -2.0f;
    source.referenceDistance = 2.0f;
    source.noSpatialisation = true;
    adjust(source);
    return ALsource_CalcParams(source, context, device, 1.0f, true).gains[0];
}

TEST(Spatialisation, ConeAndGainLimitsShapeTheGain)
{
    struct Row {
        const char* name;
        void (*adjust)(ALsource_struct&);
        float gain;
    };
    // The angle off the source's axis is compared with the cone angles as they stand, not with
    // half of them. At 90 degrees between 0 and 180, the gain is 1 + (0.25 - 1) * 90 / 180 =
    // 0.625. The minimum is applied after the maximum, so 1 drops to 0.5 and rises to 0.8.
    const Row rows[] = {
        {"no direction: 90 degrees inside the default cone", [](ALsource_struct&) {}, 1.0f},
        {"facing the listener", [](ALsource_struct& s) { s.direction[2] = 1; s.coneOuterAngle = 90; }, 1.0f},
        {"facing away, beyond the outer cone",
         [](ALsource_struct& s) { s.direction[2] = -1; s.coneOuterAngle = 90; s.coneOuterGain = 0.25f; }, 0.25f},
        {"halfway between the cones",
         [](ALsource_struct& s) { s.direction[0] = 1; s.coneInnerAngle = 0; s.coneOuterAngle = 180; s.coneOuterGain = 0.25f; },
         0.625f},
        {"the minimum wins over the maximum", [](ALsource_struct& s) { s.minGain = 0.8f; s.maxGain = 0.5f; }, 0.8f},
        {"twice the reference distance", [](ALsource_struct& s) { s.position[2] = -4; }, 0.5f},
    };
    for (const Row& row : rows) EXPECT_NEAR(SourceGain(row.adjust), row.gain, 1e-5f) << row.name;
}

TEST(Spatialisation, AnApproachingSourceIsPitchedUp)
{
    ALCcontext_struct context;
    const ALCdevice_struct device = DeviceWith(AL_FORMAT_STEREO_FLOAT32);
    ALsource_struct source;
    source.position[2] = -10.0f;
    source.velocity[2] = 100.0f;
    // The source moves towards the listener at 100, so the pitch is 343.3 / (343.3 - 100), about
    // 1.41.
    EXPECT_NEAR(ALsource_CalcParams(source, context, device, 1.0f, true).pitchFactor, 343.3f / 243.3f, 1e-5f);
    source.dopplerFactor = 0.0f;
    EXPECT_EQ(ALsource_CalcParams(source, context, device, 1.0f, true).pitchFactor, 1.0f);
    source.dopplerFactor = 1.0f;
    // Far above the speed of sound the plain formula's divisor turns negative, yet the factor must
    // stay finite.
    source.velocity[2] = 1e9f;
    EXPECT_TRUE(std::isfinite(ALsource_CalcParams(source, context, device, 1.0f, true).pitchFactor));
}

TEST(Spatialisation, SourcesArePannedOverTheSpeakers)
{
    ALCcontext_struct context;
    const ALCdevice_struct stereo = DeviceWith(AL_FORMAT_STEREO_FLOAT32);
    ALsource_struct source;
    source.relative = true;
    SourceParams atListener = ALsource_CalcParams(source, context, stereo, 1.0f, true);
    EXPECT_NEAR(atListener.gains[0], kRootHalf, 1e-6f);
    EXPECT_NEAR(atListener.gains[1], kRootHalf, 1e-6f);
    EXPECT_EQ(atListener.gains[2], 0.0f);

    source.position[0] = 5.0f;
    // Without rolloff the five units of distance cost no gain, leaving the panning and the 0.5
    // passed in.
    source.rolloffFactor = 0.0f;
    SourceParams right = ALsource_CalcParams(source, context, stereo, 0.5f, true);
    EXPECT_NEAR(right.gains[0], 0.0f, 1e-6f);
    EXPECT_NEAR(right.gains[1], 0.5f, 1e-6f);
    SourceParams unpanned = ALsource_CalcParams(source, context, stereo, 0.5f, false);
    EXPECT_EQ(unpanned.gains[0], unpanned.gains[1]);

    const ALCdevice_struct surround = DeviceWith(AL_FORMAT_51CHN32);
    source.position[0] = 0.0f;
    SourceParams spread = ALsource_CalcParams(source, context, surround, 1.0f, true);
    for (int channel = 0; channel < 6; ++channel) {
        // A source at the listener has no direction, so it spreads over the speakers at equal
        // power, 1 / sqrt(6) or about 0.408 each. Channel 3 takes no share and gets the full gain.
        EXPECT_NEAR(spread.gains[channel], channel == 3 ? 1.0f : 1.0f / std::sqrt(6.0f), 1e-6f) << channel;
    }

    source.noSpatialisation = true;
    SourceParams flat = ALsource_CalcParams(source, context, surround, 0.5f, true);
    for (int channel = 0; channel < 6; ++channel) EXPECT_EQ(flat.gains[channel], 0.5f);
    EXPECT_EQ(flat.pitchFactor, 1.0f);
}

TEST(PanningTable, PositionsGoClockwiseFromAhead)
{
    struct Row {
        float forward, right;
        int position;
    };
    // A full turn has 512 positions, so 90 degrees is 128 and straight left is 384. Directions
    // without a usable angle, such as zero, NaN or two infinities, fall back to 0 and stay valid
    // as table indices.
    const Row rows[] = {{1, 0, 0},   {0, 1, 128},  {-1, 0, 256}, {0, -1, 384},        {1, 1, 64},
                        {-1, -1, 320}, {0, 0, 0}, {NAN, 1, 0},   {INFINITY, INFINITY, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(PanningTable_Position(row.forward, row.right), row.position) << row.forward << ", " << row.right;
    }
}

TEST(PanningTable, LayoutsSplitEachDirectionBetweenTheSpeakersAroundIt)
{
    struct Row {
        int format;
        int channels;
        int position;
        int speaker;
        float gain;
    };
    // Neighbouring speakers share a direction by cosine and sine, so their squares add up to 1. To
    // the right on 5.1, front right gets cos 67.5 = 0.383 and back right 0.924. Behind the
    // listener, 7.1 splits between two back speakers, while 6.1 has one to take it all.
    const Row rows[] = {
        {AL_FORMAT_STEREO_FLOAT32, 2, 0, kFrontLeft, kRootHalf},
        {AL_FORMAT_STEREO_FLOAT32, 2, 0, kFrontRight, kRootHalf},
        {AL_FORMAT_STEREO16, 2, 128, kFrontRight, 1.0f},
        {AL_FORMAT_51CHN16, 6, 128, kFrontRight, std::cos(Radians(67.5f))},
        {AL_FORMAT_51CHN16, 6, 128, kBackRight, std::sin(Radians(67.5f))},
        {AL_FORMAT_51CHN16, 6, 128, kFrontLeft, 0.0f},
        {AL_FORMAT_71CHN32, 8, 256, kBackRight, kRootHalf},
        {AL_FORMAT_71CHN32, 8, 256, kBackLeft, kRootHalf},
        {AL_FORMAT_MONO16, 1, 300, kFrontCenter, 1.0f},
        {AL_FORMAT_61CHN8, 7, 256, kBackCenter, 1.0f},
    };
    for (const Row& row : rows) {
        const ALCdevice_struct device = DeviceWith(row.format);
        EXPECT_EQ(device.outputChannels, row.channels) << std::hex << row.format;
        // The table is indexed by speaker, not by output channel; speakerOrder gives the speaker
        // for each channel.
        EXPECT_NEAR(device.panning.gains[row.position][row.speaker], row.gain, 1e-5f)
            << std::hex << row.format << std::dec << " position " << row.position << " speaker " << row.speaker;
    }
    const ALCdevice_struct surround = DeviceWith(AL_FORMAT_71CHN16);
    const int order[] = {kFrontLeft, kFrontRight, kFrontCenter, kLFE, kSideLeft, kSideRight, kBackLeft, kBackRight};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(surround.speakerOrder[i], order[i]);
    ALCdevice_struct unknown;
    unknown.format = 0x4242;
    ALC_InitPanning(&unknown);
    EXPECT_EQ(unknown.outputChannels, 2);
}

}  // namespace
