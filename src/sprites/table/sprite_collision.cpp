// The per-pixel tests of a placed sprite (position, scale, angle) against a point, a rectangle,
// an ellipse, a segment or another placed sprite. The instance collision rejects by boxes, rounds
// positions and calls these. Every conversion of a room or frame coordinate to an integer clamps
// first, and every scan counts with 64-bit integers, so far or tiny placements answer false.
#include "core/values/value_compare.h"
#include "sprites/table/sprite.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// In degrees. The point, rectangle and ellipse tests skip the rotation below this; the sprite pair
// tests compare with MathEpsilon instead.
constexpr float ZeroAngle = 0.0001f;
// Past this no room or frame coordinate is meaningful; clamping keeps conversions defined.
constexpr double CoordinateLimit = 1e15;

// Drops the fraction toward zero, so -0.5 gives 0. NaN needs its own case because the clamp would
// let it through to an undefined conversion; infinities end at the limit.
int64_t Truncate(double value)
{
    if (std::isnan(value)) return 0;
    return int64_t(std::clamp(value, -CoordinateLimit, CoordinateLimit));
}

// Unlike Truncate, takes -0.5 to -1, so a point just left of column 0 does not count as column 0.
int64_t Floor(double value) { return Truncate(std::floor(value)); }

struct Rotation {
    float s, c;
};

// The angle is in degrees and negated because room y grows downward. At 90 degrees s is -1 and c
// about 0, so a point 10 above the position (dy = -10) maps to 10 along the frame's x axis.
Rotation RotationOf(float angle)
{
    const float a = -angle * std::numbers::pi_v<float> / 180.0f;
    return {std::sin(a), std::cos(a)};
}

struct Scan {
    int64_t first, last;  // inclusive
};

Scan TruncatedScan(float low, float high) { return {Truncate(low), Truncate(high)}; }

// A sprite's placement and the window of frame coordinates it is sampled in.
struct Placed {
    const CSprite* sprite;
    const uint8_t* mask;
    float x, y, xs, ys;
    Rotation rotation;
    bool rotated;
    float left, top, right, bottom;  // [left, right) x [top, bottom)

    // The bounding box includes its last column and row, so 1 is added to make the window
    // half-open: columns 0 to 15 become [0, 16).
    Placed(const CSprite* s, int32_t frame, float px, float py, float pxs, float pys, float angle)
        : sprite(s), mask(s->GetFrameMask(frame)), x(px), y(py), xs(pxs), ys(pys), rotation(RotationOf(angle)),
          rotated(double(angle) > MathEpsilon || double(angle) < -MathEpsilon), left(s->bbox.left), top(s->bbox.top),
          right(s->bbox.right + 1), bottom(s->bbox.bottom + 1)
    {
        // A precise sprite's window is cut to the frame, while the others keep the bounding box as
        // it is, even where it reaches outside the frame.
        if (!s->precise) return;
        left = std::max(left, 0.0f), top = std::max(top, 0.0f);
        right = std::min(right, float(s->width)), bottom = std::min(bottom, float(s->height));
    }

    bool InColumns(float u) const { return u >= left && u < right; }
    bool InRows(float v) const { return v >= top && v < bottom; }
    // Undoes the placement: with x = 100, xs = 2 and originX = 8, room 110.5 gives 10.5 / 2 + 8 =
    // 13.25. The scale must not be 0; CollideSprite turns such placements away before it builds a
    // Placed.
    float U(float X) const { return (X - x) / xs + float(sprite->originX); }
    float V(float Y) const { return (Y - y) / ys + float(sprite->originY); }
    // The frame point of a room point, rotated or not.
    void Map(float X, float Y, float& u, float& v) const
    {
        if (!rotated) {
            u = U(X), v = V(Y);
            return;
        }
        const float dx = X - x, dy = Y - y;
        // The rotation is undone before the scale, because the scale runs along the sprite's own
        // axes, not the room's.
        u = (dx * rotation.c + dy * rotation.s) / xs + float(sprite->originX);
        v = (dy * rotation.c - dx * rotation.s) / ys + float(sprite->originY);
    }
    bool Set(float u, float v) const
    {
        // Without a mask every pixel counts as solid, and the window tests alone decide.
        if (mask == nullptr) return true;
        // Written as a negated condition so that NaN is rejected too, before the conversion to an
        // integer.
        if (!(u >= 0 && u < float(sprite->width) && v >= 0 && v < float(sprite->height))) return false;
        return sprite->MaskBitSet(int32_t(u), int32_t(v), mask);
    }
};

}  // namespace

bool CSprite::CollidePoint(int32_t frame, int32_t x, int32_t y, float xs, float ys, float angle, int32_t px, int32_t py) const
{
    if (frameCount <= 0) return false;
    // Measures from the centre of the room pixel: px = 10 and x = 10 give 0.5, not 0.
    const float dx = float(px) - (float(x) - 0.5f), dy = float(py) - (float(y) - 0.5f);
    float u = dx / xs, v = dy / ys;
    if (std::fabs(angle) >= ZeroAngle) {
        const Rotation r = RotationOf(angle);
        u = (dy * r.s + dx * r.c) / xs;
        v = (dy * r.c - dx * r.s) / ys;
    }
    const int64_t col = Floor(u + float(originX)), row = Floor(v + float(originY));
    // The range is checked on the 64-bit values before they are narrowed. An infinite quotient
    // from a scale of 0 was clamped to 1e15 either way and drops out here.
    if (col < 0 || col >= width || row < 0 || row >= height) return false;
    return MaskBitSet(int32_t(col), int32_t(row), GetFrameMask(frame));
}

bool CSprite::CollideRectangle(int32_t frame, const SpriteBox& box, float x, float y, float xs, float ys, float angle,
    const SpriteBox& rectangle) const
{
    const uint8_t* mask = GetFrameMask(frame);
    // With no mask the caller's box test has already given the answer. This comes before the frame
    // count test, so a sprite with neither mask nor frames still answers true.
    if (mask == nullptr) return true;
    if (frameCount <= 0) return false;
    // Scans the overlap of the two boxes in whole room pixels, both ends included: 3.7 to 6.2
    // visits 3, 4, 5 and 6.
    const Scan cols = TruncatedScan(std::max(box.left, rectangle.left), std::min(box.right, rectangle.right));
    const Scan rows = TruncatedScan(std::max(box.top, rectangle.top), std::min(box.bottom, rectangle.bottom));
    const float xo = x - 0.5f, yo = y - 0.5f;
    const bool plain = xs == 1 && ys == 1 && std::fabs(angle) < ZeroAngle;
    const Rotation r = RotationOf(angle);
    for (int64_t i = cols.first; i <= cols.last; ++i) {
        for (int64_t j = rows.first; j <= rows.last; ++j) {
            const float dx = float(i) - xo, dy = float(j) - yo;
            // The plain case truncates where the other floors, which matters at the left and top
            // edges. With i = 10, x = 11.2 and origin 0 the sum is -0.7: column 0 when plain, -1
            // otherwise.
            const int64_t col = plain ? Truncate(dx + float(originX)) : Floor((dy * r.s + dx * r.c) / xs + float(originX));
            const int64_t row = plain ? Truncate(dy + float(originY)) : Floor((dy * r.c - dx * r.s) / ys + float(originY));
            if (PixelSet(mask, col, row)) return true;
        }
    }
    return false;
}

bool CSprite::CollideEllipse(int32_t frame, const SpriteBox& box, float x, float y, float xs, float ys, float angle,
    const SpriteBox& rectangle) const
{
    const uint8_t* mask = GetFrameMask(frame);
    if (mask == nullptr) return true;
    if (frameCount <= 0) return false;
    const Scan cols = TruncatedScan(std::max(box.left, rectangle.left), std::min(box.right, rectangle.right));
    const Scan rows = TruncatedScan(std::max(box.top, rectangle.top), std::min(box.bottom, rectangle.bottom));
    // The ellipse fills the rectangle: 0 to 10 by 0 to 4 has centre (5, 2) and radii 5 and 2.
    // Pixel (8, 3) gives 0.36 + 0.25 = 0.61 and is inside; (9, 4) gives 1.64 and is not.
    const float cx = (rectangle.left + rectangle.right) / 2, cy = (rectangle.top + rectangle.bottom) / 2;
    const float rx = (rectangle.right - rectangle.left) / 2, ry = (rectangle.bottom - rectangle.top) / 2;
    const float xo = x - 0.5f, yo = y - 0.5f;
    const bool plain = xs == 1 && ys == 1 && std::fabs(angle) < ZeroAngle;
    const Rotation r = RotationOf(angle);
    for (int64_t i = cols.first; i <= cols.last; ++i) {
        for (int64_t j = rows.first; j <= rows.last; ++j) {
            const float ex = (float(i) - cx) / rx, ey = (float(j) - cy) / ry;
            // A radius of 0 makes the sum infinite or NaN; the negated test skips both, so a flat
            // ellipse hits no masked sprite.
            if (!(ex * ex + ey * ey <= 1)) continue;
            const float dx = float(i) - xo, dy = float(j) - yo;
            // The plain case truncates before adding the origin and leaves out the half pixel,
            // unlike CollideRectangle. With i = 10, x = 10.6 and origin 8 this gives column 8, the
            // rectangle test 7.
            const int64_t col = plain ? Truncate(double(i) - x) + originX : Floor((dy * r.s + dx * r.c) / xs + float(originX));
            const int64_t row = plain ? Truncate(double(j) - y) + originY : Floor((dy * r.c - dx * r.s) / ys + float(originY));
            if (PixelSet(mask, col, row)) return true;
        }
    }
    return false;
}

bool CSprite::CollideLine(int32_t frame, const SpriteBox& box, float x, float y, float xs, float ys, float angle, int32_t x1,
    int32_t y1, int32_t x2, int32_t y2) const
{
    const uint8_t* mask = GetFrameMask(frame);
    if (mask == nullptr) return true;
    if (frameCount <= 0) return false;
    // Straight segments go through the rectangle test; equal ends would put a zero divisor in one
    // of the slopes below.
    if (x1 == x2 || y1 == y2) {
        const SpriteBox segment = {float(x1), float(std::min(y1, y2)), float(x2), float(std::max(y1, y2))};
        return CollideRectangle(frame, box, x, y, xs, ys, angle, segment);
    }
    const float xo = x - 0.5f, yo = y - 0.5f;
    const Rotation r = RotationOf(angle);
    // There is no plain case here: even at angle 0 the point goes through the rotation and is
    // floored.
    const auto hit = [&](float X, float Y) {
        const float dx = X - xo, dy = Y - yo;
        return PixelSet(mask, Floor((dx * r.c + dy * r.s) / xs + float(originX)), Floor((dy * r.c - dx * r.s) / ys + float(originY)));
    };
    // Steps along the longer axis, so the other coordinate moves by at most about one pixel a step
    // and the line has no gaps. The differences are taken in 64 bits because two 32-bit ends can
    // be too far apart for 32.
    const bool alongX = std::abs(int64_t(x2) - x1) >= std::abs(int64_t(y2) - y1);
    if (alongX) {
        // Orders the ends left to right and keeps each y with its x. From (10, 0) to (0, 5) the
        // walk starts at (0, 5) with slope -0.5, so column 4 is tested at y = 3.
        const float xa = float(std::min(x1, x2)), ya = float(x1 < x2 ? y1 : y2);
        const float xb = float(std::max(x1, x2)), yb = float(x1 < x2 ? y2 : y1);
        const float slope = (yb - ya) / (xb - xa);
        // The box trims just the axis being walked; the other coordinate is left to the mask
        // lookup.
        const Scan cols = TruncatedScan(std::max(box.left, xa), std::min(box.right, xb));
        for (int64_t i = cols.first; i <= cols.last; ++i) {
            if (hit(float(i), ya + (float(i) - xa) * slope)) return true;
        }
        return false;
    }
    // The same walk with the axes swapped, for segments steeper than 45 degrees.
    const float ya = float(std::min(y1, y2)), xa = float(y1 < y2 ? x1 : x2);
    const float yb = float(std::max(y1, y2)), xb = float(y1 < y2 ? x2 : x1);
    const float slope = (xb - xa) / (yb - ya);
    const Scan rows = TruncatedScan(std::max(box.top, ya), std::min(box.bottom, yb));
    for (int64_t j = rows.first; j <= rows.last; ++j) {
        if (hit(xa + (float(j) - ya) * slope, float(j))) return true;
    }
    return false;
}

namespace {

// Floor and ceiling as the scan takes them, through an offset that keeps the usual room
// coordinates exact; clamped, so any box gives a finite scan.
int64_t ScanFloor(float v) { return Truncate(double(v) + 32768) - 32768; }
// Negating turns truncation into rounding up: 3.2 gives 32768 - Truncate(32764.8) = 4. This holds
// up to 32768; above that a fraction is rounded down.
int64_t ScanCeiling(float v) { return 32768 - Truncate(32768 - double(v)); }

// Without rotation u depends on the column alone and v on the row alone, so a column outside
// either window is dropped before its rows are scanned. Pixels are sampled at their centres.
bool UnrotatedPair(const Placed& a, const Placed& b, Scan cols, Scan rows)
{
    for (int64_t i = cols.first; i < cols.last; ++i) {
        const float X = float(double(i) + 0.5);
        const float ua = a.U(X), ub = b.U(X);
        if (!a.InColumns(ua) || !b.InColumns(ub)) continue;
        for (int64_t j = rows.first; j < rows.last; ++j) {
            const float Y = float(double(j) + 0.5);
            // A sprite without a mask gets no row test: the scanned rows already come from the
            // overlap of the two boxes.
            if (a.mask != nullptr) {
                const float va = a.V(Y);
                if (!a.InRows(va) || !a.Set(ua, va)) continue;
            }
            if (b.mask == nullptr) return true;
            const float vb = b.V(Y);
            if (b.InRows(vb) && b.Set(ub, vb)) return true;
        }
    }
    return false;
}

// With rotation both frame coordinates change at every pixel, so both windows are tested each
// time, with or without masks: a box around a turned sprite also covers corners the sprite does
// not reach.
bool RotatedPair(const Placed& a, const Placed& b, Scan cols, Scan rows)
{
    for (int64_t i = cols.first; i < cols.last; ++i) {
        const float X = float(double(i) + 0.5);
        for (int64_t j = rows.first; j < rows.last; ++j) {
            const float Y = float(double(j) + 0.5);
            float ua, va, ub, vb;
            a.Map(X, Y, ua, va);
            if (!a.InColumns(ua) || !a.InRows(va) || !a.Set(ua, va)) continue;
            b.Map(X, Y, ub, vb);
            if (b.InColumns(ub) && b.InRows(vb) && b.Set(ub, vb)) return true;
        }
    }
    return false;
}

// The compatibility test's frame pixel of one sprite for room pixel (i, j), or false outside.
struct CompatPlaced {
    const CSprite* sprite;
    const uint8_t* mask;
    float x, y, xs, ys, angle;

    // Both flags describe the pair, not this sprite alone, so the two sprites of a test take the
    // same path and round alike.
    bool Hit(int64_t i, int64_t j, bool unit, bool rotated) const
    {
        const CSprite& s = *sprite;
        if (unit) {
            // The position is rounded to a whole pixel first, halves going to the even neighbour
            // in the default rounding mode: x = 10.5 becomes 10, so i = 12 with origin 8 reads
            // column 10.
            const int64_t col = i - Truncate(std::nearbyint(x)) + s.originX, row = j - Truncate(std::nearbyint(y)) + s.originY;
            return col >= 0 && col < s.width && row >= 0 && row < s.height && s.MaskBitSet(int32_t(col), int32_t(row), mask);
        }
        // A mirrored sprite covers the pixels before its position. With xs = -1, x = 10 and origin
        // 0, pixel 9 reads column 0 and pixel 8 column 1.
        const float px = xs < 0 ? x - 1 : x, py = ys < 0 ? y - 1 : y;
        if (!rotated) {
            // Truncation takes values between -1 and 0 to column 0, while the rotated path below
            // rejects them by testing the real value first.
            const int64_t col = Truncate((float(i) - px) / xs + float(s.originX));
            const int64_t row = Truncate((float(j) - py) / ys + float(s.originY));
            return col >= 0 && col < s.width && row >= 0 && row < s.height && s.MaskBitSet(int32_t(col), int32_t(row), mask);
        }
        const Rotation r = RotationOf(angle);
        const float dx = float(i) - px, dy = float(j) - py;
        const float u = (dx * r.c + dy * r.s) / xs + float(s.originX), v = (dy * r.c - dx * r.s) / ys + float(s.originY);
        if (!(u >= 0 && u < float(s.width) && v >= 0 && v < float(s.height))) return false;
        return s.MaskBitSet(int32_t(u), int32_t(v), mask);
    }
};

bool NearOne(float scale, float e) { return scale >= 1 - e && scale <= 1 + e; }

}  // namespace

bool CSprite::CollideSprite(int32_t frame, const SpriteBox& box, float x, float y, float xs, float ys, float angle,
    const CSprite* other, int32_t otherFrame, const SpriteBox& otherBox, float otherX, float otherY, float otherXs,
    float otherYs, float otherAngle) const
{
    // Both placements are divided by their scales, so a scale of 0 has to be refused before
    // anything is mapped.
    if (other == nullptr || xs == 0 || ys == 0 || otherXs == 0 || otherYs == 0) return false;
    // Widens the overlap to whole pixels, and here the last one is excluded, since the pair loops
    // stop before it: 3.2 to 5.5 becomes 3 to 6 and visits 3, 4 and 5.
    const Scan cols = {ScanFloor(std::max(box.left, otherBox.left)), ScanCeiling(std::min(box.right, otherBox.right))};
    const Scan rows = {ScanFloor(std::max(box.top, otherBox.top)), ScanCeiling(std::min(box.bottom, otherBox.bottom))};
    const Placed a(this, frame, x, y, xs, ys, angle);
    const Placed b(other, otherFrame, otherX, otherY, otherXs, otherYs, otherAngle);
    if (!a.rotated && !b.rotated) return UnrotatedPair(a, b, cols, rows);
    return RotatedPair(a, b, cols, rows);
}

// Differs from CollideSprite in its sampling: the scan is truncated and includes its last pixel,
// and pixels are taken at whole coordinates, not centres. Sprites without frames never collide
// here.
bool CSprite::CollideSpriteCompat(int32_t frame, const SpriteBox& box, float x, float y, float xs, float ys, float angle,
    const CSprite* other, int32_t otherFrame, const SpriteBox& otherBox, float otherX, float otherY, float otherXs,
    float otherYs, float otherAngle) const
{
    if (other == nullptr || frameCount <= 0 || other->frameCount <= 0) return false;
    if (xs == 0 || ys == 0 || otherXs == 0 || otherYs == 0) return false;
    const Scan cols = TruncatedScan(std::max(box.left, otherBox.left), std::min(box.right, otherBox.right));
    const Scan rows = TruncatedScan(std::max(box.top, otherBox.top), std::min(box.bottom, otherBox.bottom));
    const auto e = float(MathEpsilon);
    // One turned sprite sends both through the rotated path, and the unit path needs all four
    // scales within the tolerance of 1.
    const bool rotated = std::fabs(angle) > e || std::fabs(otherAngle) > e;
    const bool unit = !rotated && NearOne(xs, e) && NearOne(ys, e) && NearOne(otherXs, e) && NearOne(otherYs, e);
    const CompatPlaced a{this, GetFrameMask(frame), x, y, xs, ys, angle};
    const CompatPlaced b{other, other->GetFrameMask(otherFrame), otherX, otherY, otherXs, otherYs, otherAngle};
    for (int64_t i = cols.first; i <= cols.last; ++i) {
        for (int64_t j = rows.first; j <= rows.last; ++j) {
            if (a.Hit(i, j, unit, rotated) && b.Hit(i, j, unit, rotated)) return true;
        }
    }
    return false;
}
