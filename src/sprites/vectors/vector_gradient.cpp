// Gradient ramps: the colour of a ramp at a position, each byte blended between the two entries
// around it.
#include "sprites/vectors/vector_data.h"

#include <algorithm>

uint32_t VectorGradient_Lookup(const VectorFill& fill, int32_t position)
{
    const std::vector<VectorRampEntry>& ramp = fill.ramp;
    if (ramp.empty()) return 0;
    const int32_t p = std::clamp(position, 0, 255);
    if (p < ramp.front().ratio) return ramp.front().colour;
    size_t i = 1;
    while (i < ramp.size() && ramp[i].ratio < p) ++i;
    if (i == ramp.size()) return ramp.back().colour;
    const VectorRampEntry& low = ramp[i - 1];
    const VectorRampEntry& high = ramp[i];
    // low.ratio <= p <= high.ratio whatever the order of the ramp, so t lies in 0..256.
    const int32_t span = high.ratio - low.ratio;
    const int32_t t = span == 0 ? 0 : (p - low.ratio) * 256 / span;
    uint32_t colour = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = int32_t((low.colour >> shift) & 0xFF), b = int32_t((high.colour >> shift) & 0xFF);
        colour |= uint32_t((t * b) / 256 + ((256 - t) * a) / 256) << shift;
    }
    return colour;
}
