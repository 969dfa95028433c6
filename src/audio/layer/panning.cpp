// Speaker layouts by output format and the panning table: for each of 512 directions around the
// listener, the gain of each speaker, split by cos/sin between the two speakers either side of it.
#include "audio/layer/al_device.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace zorove_al {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

// Degrees run clockwise from straight ahead, so negative is to the left.
struct Speaker {
    int id;
    float degrees;
};

// The two lists differ on purpose: kLFE has a place in outputOrder but no direction, so it is
// missing from panned and no panning gain is written for it.
struct Layout {
    std::vector<int> formats;
    std::vector<Speaker> panned;  // in angle order
    std::vector<int> outputOrder;
};

const std::vector<Layout>& Layouts()
{
    // Never destroyed: the mixing thread may still read it while the process exits.
    static const auto& layouts = *new const std::vector<Layout>{
        {{AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32}, {{kFrontCenter, 0}}, {kFrontCenter}},
        {{AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32},
         {{kFrontLeft, -90}, {kFrontRight, 90}},
         {kFrontLeft, kFrontRight}},
        {{AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32},
         {{kBackLeft, -135}, {kFrontLeft, -45}, {kFrontRight, 45}, {kBackRight, 135}},
         {kBackLeft, kFrontLeft, kFrontRight, kBackRight}},
        {{AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32},
         {{kBackLeft, -110}, {kFrontLeft, -30}, {kFrontCenter, 0}, {kFrontRight, 30}, {kBackRight, 110}},
         {kFrontLeft, kFrontRight, kFrontCenter, kLFE, kBackLeft, kBackRight}},
        {{AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32},
         {{kSideLeft, -90}, {kFrontLeft, -30}, {kFrontCenter, 0}, {kFrontRight, 30}, {kSideRight, 90}, {kBackCenter, 180}},
         {kFrontLeft, kFrontRight, kFrontCenter, kLFE, kSideLeft, kSideRight, kBackCenter}},
        {{AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32},
         {{kBackLeft, -150},
          {kSideLeft, -90},
          {kFrontLeft, -30},
          {kFrontCenter, 0},
          {kFrontRight, 30},
          {kSideRight, 90},
          {kBackRight, 150}},
         {kFrontLeft, kFrontRight, kFrontCenter, kLFE, kSideLeft, kSideRight, kBackLeft, kBackRight}},
    };
    return layouts;
}

const Layout* LayoutFor(int format)
{
    for (const Layout& layout : Layouts()) {
        for (int candidate : layout.formats) {
            if (candidate == format) {
                return &layout;
            }
        }
    }
    return nullptr;
}

// The direction of table position j in radians, negative to the left.
float PositionAngle(int j)
{
    const auto quarter = [j](int start) { return static_cast<float>(j - start) / static_cast<float>(start + 128 - j); };
    if (j < 128) {
        return std::atan(quarter(0));
    }
    if (j < 256) {
        return std::atan(quarter(128)) + kHalfPi;
    }
    if (j < 384) {
        return std::atan(quarter(256)) - kPi;
    }
    return std::atan(quarter(384)) - kHalfPi;
}

// Needs at least two speakers with ascending angles. The gap holding t is stretched to a quarter
// turn, so the squares of the two gains add up to 1. In the quad layout t = 0 lies halfway between
// -45 and 45 degrees, and both front speakers get about 0.707.
void FillRow(float* row, const std::vector<float>& angles, const std::vector<int>& ids, float t)
{
    const size_t n = angles.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        if (angles[i] <= t && t < angles[i + 1]) {
            const float u = (t - angles[i]) * kHalfPi / (angles[i + 1] - angles[i]);
            row[ids[i]] = std::cos(u);
            row[ids[i + 1]] = std::sin(u);
            return;
        }
    }
    // No pair matched, so t lies in the gap behind the listener, from the last speaker round to
    // the first. Adding a full turn to a t before the first speaker keeps it beyond the last: in
    // quad, -180 becomes 180, halfway between 135 and 225.
    const float wrapped = t < angles[0] ? t + kTwoPi : t;
    const float u = (wrapped - angles[n - 1]) * kHalfPi / (angles[0] + kTwoPi - angles[n - 1]);
    row[ids[n - 1]] = std::cos(u);
    row[ids[0]] = std::sin(u);
}

}  // namespace

void ALC_InitPanning(ALCdevice_struct* device)
{
    // Starts from a fresh table because FillRow writes just two gains per row; old gains from
    // another format would otherwise remain. For an unlisted format the fresh table is all that is
    // set, and outputChannels and speakerOrder stay as they were.
    device->panning = PanningTable{};
    const Layout* layout = LayoutFor(device->format);
    if (!layout) {
        return;
    }
    std::vector<float> angles;
    std::vector<int> ids;
    for (const Speaker& speaker : layout->panned) {
        angles.push_back(speaker.degrees * kPi / 180.0f);
        ids.push_back(speaker.id);
    }
    for (int j = 0; j < kPanningPositions; ++j) {
        float* row = device->panning.gains[j];
        // A lone speaker has no neighbour to share with, so it gets full gain from every
        // direction.
        if (ids.size() == 1) {
            row[kFrontCenter] = 1.0f;
        } else {
            FillRow(row, angles, ids, PositionAngle(j));
        }
    }
    device->outputChannels = static_cast<int>(layout->outputOrder.size());
    for (size_t i = 0; i < layout->outputOrder.size(); ++i) {
        device->speakerOrder[i] = layout->outputOrder[i];
    }
}

// Finds the quarter by mirroring: the position is first computed as if in front and to the right,
// then flipped for behind, then for left. Forward -1 and right -1 give a share of 0.5, so 64, then
// 192, then 320.
int PanningTable_Position(float forward, float right)
{
    const float sum = std::fabs(forward) + std::fabs(right);
    const float share = std::fabs(right) / sum;
    // Infinite or not-a-number coordinates have no direction: straight ahead.
    int position = sum > 0.0f && std::isfinite(share) ? static_cast<int>(128.0f * share + 0.5f) : 0;
    if (forward < 0.0f) {
        position = 256 - position;
    }
    if (right < 0.0f) {
        position = 512 - position;
    }
    // A direction barely left of straight ahead rounds to 0 and mirrors to 512, one past the last
    // row; the modulo brings it back to 0.
    return position % kPanningPositions;
}

}  // namespace zorove_al
