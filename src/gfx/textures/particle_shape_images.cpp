// Each shape is a coverage function of the texel centre, measured from the image centre; the
// soft edge maps a signed distance to alpha over 1.5 texels.
#include "gfx/textures/particle_shape_images.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr float kCentre = 32.0f;
constexpr float kPi = 3.14159265f;

// Alpha 1 inside, 0 outside, ramped over 1.5 texels around the edge (distance < 0 inside).
float Edge(float distance) { return std::clamp(0.5f - distance / 1.5f, 0.0f, 1.0f); }

float Hash(int32_t x, int32_t y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Smoothly interpolated value noise on a lattice of `cell` texels.
float ValueNoise(float x, float y, float cell)
{
    const float gx = x / cell, gy = y / cell;
    const int32_t x0 = int32_t(std::floor(gx)), y0 = int32_t(std::floor(gy));
    const float fx = gx - float(x0), fy = gy - float(y0);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = Hash(x0, y0) + (Hash(x0 + 1, y0) - Hash(x0, y0)) * sx;
    const float bottom = Hash(x0, y0 + 1) + (Hash(x0 + 1, y0 + 1) - Hash(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// The two octaves of value noise at every texel, worked out once: the three noisy shapes read the
// same field.
struct TexelNoise {
    std::array<float, kParticleShapeSide * kParticleShapeSide> coarse, fine;
};

const TexelNoise& Noise()
{
    static const TexelNoise noise = [] {
        TexelNoise made{};
        for (uint32_t ty = 0; ty < kParticleShapeSide; ++ty) {
            for (uint32_t tx = 0; tx < kParticleShapeSide; ++tx) {
                made.coarse[ty * kParticleShapeSide + tx] = ValueNoise(float(tx), float(ty), 16);
                made.fine[ty * kParticleShapeSide + tx] = ValueNoise(float(tx), float(ty), 8);
            }
        }
        return made;
    }();
    return noise;
}

float Gaussian(float value, float width) { return std::exp(-(value * value) / (2 * width * width)); }

struct Direction {
    float dx, dy;
};

Direction DirectionAt(float angle) { return {std::cos(angle), std::sin(angle)}; }

// Squared distance from (x, y) to the segment from the centre along `direction` for `length`
// texels, in double, where the square of a float is exact: the nearest of several segments is
// then found before the one square root, which rounds to float as std::hypot does.
double SegmentDistanceSquared(float x, float y, Direction direction, float length)
{
    const float along = std::clamp(x * direction.dx + y * direction.dy, -length, length);
    const double dx = x - along * direction.dx, dy = y - along * direction.dy;
    return dx * dx + dy * dy;
}

// A snowflake arm: its stem and the directions of the branches at either end. Every texel measures
// against the same three arms, so their sines and cosines are worked out once: per texel they were
// most of the start-up's rasterising.
struct SnowArm {
    Direction stem, branchAhead, branchBehind;
};

const std::array<SnowArm, 3>& SnowArms()
{
    static const std::array<SnowArm, 3> arms = [] {
        std::array<SnowArm, 3> made{};
        for (size_t arm = 0; arm < made.size(); ++arm) {
            const float a = float(arm) * kPi / 3;
            made[arm] = {DirectionAt(a), DirectionAt(a + kPi / 3), DirectionAt(a - kPi / 3)};
        }
        return made;
    }();
    return arms;
}

float Snowflake(float x, float y)
{
    double best = 1e18;
    for (const SnowArm& arm : SnowArms()) {
        best = std::min(best, SegmentDistanceSquared(x, y, arm.stem, 28));
        for (float at : {-18.0f, 18.0f}) {
            const float bx = x - arm.stem.dx * at, by = y - arm.stem.dy * at;
            best = std::min(best, SegmentDistanceSquared(bx, by, arm.branchAhead, 6));
            best = std::min(best, SegmentDistanceSquared(bx, by, arm.branchBehind, 6));
        }
    }
    return Edge(float(std::sqrt(best)) - 1.5f);
}

float Star(float x, float y)
{
    // A point is inside when it lies inside the star polygon of outer radius 30, inner 12.
    const float r = std::hypot(x, y);
    const float angle = std::atan2(x, -y);  // 0 straight up, clockwise
    const float sector = 2 * kPi / 5;
    float local = std::fmod(angle + 2 * kPi, sector);
    if (local > sector / 2) local = sector - local;
    // The edge from the outer point (30, 0) to the inner corner (12, sector / 2) in polar terms.
    const float ox = 30, oy = 0;
    const float ix = 12 * std::cos(sector / 2), iy = 12 * std::sin(sector / 2);
    const float px = r * std::cos(local), py = r * std::sin(local);
    const float ex = ix - ox, ey = iy - oy;
    const float cross = ex * (py - oy) - ey * (px - ox);
    return Edge(-cross / std::hypot(ex, ey));
}

float Coverage(int32_t shape, float x, float y, int32_t tx, int32_t ty)
{
    const float r = std::hypot(x, y);
    switch (shape) {
    case 0: return std::fabs(x) <= 2 && std::fabs(y) <= 2 ? 1.0f : 0.0f;
    case 1: return Edge(r - 30);
    case 2: return Edge(std::max(std::fabs(x), std::fabs(y)) - 30);
    case 3: return Edge(std::fabs(y) - 2.5f) * std::clamp((31 - std::fabs(x)) / 6, 0.0f, 1.0f);
    case 4: return Star(x, y);
    case 5: return Edge(std::fabs(r - 28) - 2);
    case 6: return Gaussian(r - 22, 3);
    case 7: return std::clamp(1 - (r * r) / 900, 0.0f, 1.0f);
    case 8: {
        const float glow = Gaussian(r, 7);
        const float rays = std::max(Gaussian(x, 0.8f), Gaussian(y, 0.8f)) * std::clamp(1 - r / 31, 0.0f, 1.0f);
        return std::min(1.0f, glow + rays);
    }
    case 9: {
        const float rays = std::max(Gaussian(x, 0.7f), Gaussian(y, 0.7f)) * std::clamp(1 - r / 31, 0.0f, 1.0f);
        return std::min(1.0f, rays + Gaussian(r, 2.5f));
    }
    case 10: {
        const size_t texel = size_t(ty) * kParticleShapeSide + size_t(tx);
        const float radius = 22 + 6 * (Noise().coarse[texel] - 0.5f) * 2 + 3 * (Noise().fine[texel] - 0.5f) * 2;
        return Edge(r - radius);
    }
    case 11:
    case 12: {
        const size_t texel = size_t(ty) * kParticleShapeSide + size_t(tx);
        const float noise = 0.6f * Noise().coarse[texel] + 0.4f * Noise().fine[texel];
        const float fall = std::clamp(1 - r / 31, 0.0f, 1.0f);
        return std::clamp(noise * fall * 2, 0.0f, 1.0f) * (shape == 12 ? 0.6f : 1.0f);
    }
    case 13: return Snowflake(x, y);
    default: return 0;
    }
}

}  // namespace

void ParticleShape_Rasterise(int32_t shape, uint32_t* pixels)
{
    for (uint32_t ty = 0; ty < kParticleShapeSide; ++ty) {
        for (uint32_t tx = 0; tx < kParticleShapeSide; ++tx) {
            const float x = float(tx) + 0.5f - kCentre, y = float(ty) + 0.5f - kCentre;
            const float alpha = Coverage(shape, x, y, int32_t(tx), int32_t(ty));
            pixels[ty * kParticleShapeSide + tx] = 0x00FFFFFFu | uint32_t(std::lround(alpha * 255)) << 24;
        }
    }
}
