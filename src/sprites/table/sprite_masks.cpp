// A sprite's bounding box and collision masks: the box automatic, full or by hand; masks from the
// frames' alpha or as rectangles, ellipses and diamonds inside the box; the mask of a frame.
// Invariant: a shape mask writes only bits of pixels inside the frame, so padding bits stay 0.
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite.h"
#include "sprites/vectors/vector_data.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t MaskKind_Precise = 0;
// A rectangle needs no bits of its own: SetCollisionMask returns before building masks for it,
// leaving the box.
constexpr int32_t MaskKind_Rectangle = 1;
constexpr int32_t MaskKind_Ellipse = 2;
constexpr int32_t MaskKind_Diamond = 3;
// Alpha is the top byte of a pixel and is tested in place, without shifting.
constexpr uint32_t AlphaBits = 0xFF000000u;

// The first and last whole index of [low, high] inside [0, size), truncated as the box is;
// first > last when nothing of the range lies inside.
struct IndexRange {
    // Both ends are inclusive.
    int32_t first, last;
};

// With size 32, -3.5 to 40.7 gives 0 to 31, and 40 to 50 gives the empty range 0 to -1. The
// negated comparison sends NaN to the empty range too, so the casts only see values inside the
// frame.
IndexRange ClipToFrame(float low, float high, int32_t size)
{
    const double first = std::max(double(low), 0.0);
    const double last = std::min(double(high), double(size) - 1);
    if (!(first <= last)) return {0, -1};
    return {int32_t(first), int32_t(last)};
}

uint32_t* PixelsOf(const CBitmap32* bitmap)
{
    int32_t bytes = 0;
    return bitmap->GetPixelData(&bytes);
}

}  // namespace

// Takes 64-bit coordinates so that a far-off position is rejected before it is narrowed. Outside
// the frame the answer is false even for a null mask, which inside counts as solid.
bool CSprite::PixelSet(const uint8_t* mask, int64_t col, int64_t row) const
{
    if (col < 0 || col >= width || row < 0 || row >= height) return false;
    return MaskBitSet(int32_t(col), int32_t(row), mask);
}

// A null mask means every pixel is solid. Otherwise the leftmost pixel of each byte is its highest
// bit: x = 10 is byte 1 of the row, bit 0x20. The coordinates are not checked here; PixelSet does
// that first.
bool CSprite::MaskBitSet(int32_t x, int32_t y, const uint8_t* mask) const
{
    if (mask == nullptr) return true;
    return (mask[int64_t(y) * MaskRowBytes() + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

// Masks built at run time take precedence over those of the data file; null, when there are
// neither, reads as solid in MaskBitSet. The data file's masks lie back to back, each height *
// MaskRowBytes() bytes, and the offset is computed in 64 bits.
const uint8_t* CSprite::GetFrameMask(int32_t frame) const
{
    if (masksBuilt && maskCount > 0) return masks[perFrameMasks ? Sprite_WrapFrame(frame, maskCount) : 0].bits;
    if (dataMasks == nullptr || dataMaskCount <= 0) return nullptr;
    if (!perFrameMasks) return dataMasks;
    return dataMasks + int64_t(Sprite_WrapFrame(frame, dataMaskCount)) * height * MaskRowBytes();
}

int32_t CSprite::CollisionMaskCount() const { return masksBuilt ? maskCount : dataMaskCount; }

bool CSprite::NineSliceEnabled() const { return nineSlice != nullptr && nineSlice->enabled; }

namespace {

// Where a frame coordinate lands when a frame `size` wide with insets `low` and `high` is drawn
// `target` wide: the insets keep their size, the centre takes the rest (none when the insets
// cover the target), and nothing lands past the target.
float NineSliceStretch(float coordinate, int32_t size, int32_t low, int32_t high, float target)
{
    // With size 32, insets of 8 and target 64, the centre grows from 16 to 48: 4 stays 4, 16
    // becomes 32 and 28 becomes 60. With target 10 the centre is 0, and 28 comes to 12, which the
    // last line limits to 10.
    const float lowShown = std::min(float(low), target);
    const float rest = target - float(low + high);
    const float centre = rest >= 0 && float(low) <= target ? rest : 0.0f;
    float mapped;
    // The two inset cases go first, so the division is reached only strictly between the insets,
    // where the centre's width is above zero.
    if (coordinate <= float(low)) mapped = coordinate;
    else if (coordinate >= float(size - high)) mapped = coordinate - float(size - high) + lowShown + centre;
    else mapped = (coordinate - float(low)) / float(size - high - low) * centre + lowShown;
    return std::min(mapped, target);
}

}  // namespace

// Scales by the absolute values and mirrors afterwards, since the nine-slice stretch needs a
// positive target. Without nine slice, a box of 0 to 31 with origin 8 and xscale -2 has edges -16
// and 48, which mirrored and swapped are -48 and 16; pixelRounded then makes the right side 15.
void CSprite::GetScaledBBox(SpriteBox& out, float xscale, float yscale, bool pixelRounded) const
{
    const float ax = std::fabs(xscale), ay = std::fabs(yscale);
    const float edge = pixelRounded ? 1.0f : 0.0f;
    const float ox = float(originX), oy = float(originY);
    // The stored box names its last pixel, so one is added to get the far edge before scaling;
    // with pixelRounded it is taken off again at the end.
    const SpriteBox box{bbox.left, bbox.top, bbox.right + 1, bbox.bottom + 1};
    if (!NineSliceEnabled()) {
        out = {(box.left - ox) * ax, (box.top - oy) * ay, (box.right - ox) * ax, (box.bottom - oy) * ay};
    } else if (box.left == 0 && box.top == 0 && int32_t(box.right) == int32_t(float(width) - 1 + edge) &&
               int32_t(box.bottom) == int32_t(float(height) - 1 + edge)) {
        out = {0, 0, box.right * ax, box.bottom * ay};
    } else {
        const CNineSliceData& n = *nineSlice;
        const float targetWidth = float(width) * ax, targetHeight = float(height) * ay;
        out = {NineSliceStretch(box.left, width, n.left, n.right, targetWidth) - ox * ax,
            NineSliceStretch(box.top, height, n.top, n.bottom, targetHeight) - oy * ay,
            NineSliceStretch(box.right, width, n.left, n.right, targetWidth) - ox * ax,
            NineSliceStretch(box.bottom, height, n.top, n.bottom, targetHeight) - oy * ay};
    }
    if (xscale < 0) out.left = -out.left, out.right = -out.right;
    if (yscale < 0) out.top = -out.top, out.bottom = -out.bottom;
    // Mirroring reverses the sides, and callers get left <= right and top <= bottom before the
    // rounding below.
    if (out.left > out.right) std::swap(out.left, out.right);
    if (out.top > out.bottom) std::swap(out.top, out.bottom);
    out.right -= edge;
    out.bottom -= edge;
}

void CSprite::ComputeBoundingBox()
{
    ComputeRadius();
    // A box set by hand is kept; only the radius is computed anew.
    if (bboxMode == SpriteBBoxMode_Manual) return;
    if (!transparent || bboxMode == SpriteBBoxMode_FullImage) bbox = {0, 0, float(width - 1), float(height - 1)};
    if (frameCount <= 0) bbox = {};
    if (kind == SpriteKind_Vector) {
        if (vectorTimeline != nullptr) bbox = {vectorTimeline->xMin, vectorTimeline->yMin, vectorTimeline->xMax, vectorTimeline->yMax};
        return;
    }
    if (bboxMode != SpriteBBoxMode_Automatic) return;
    // A sprite of the data file has no bitmaps: its frames are read back for the measure only.
    const bool temporary = bitmapCount == 0;
    if (temporary) BitmapsFromTexturePages();
    if (bitmapCount > 0) {
        // Starts inside out, so that the first frame's bounds replace it and later ones widen it:
        // opaque columns 4 to 10 in one frame and 8 to 20 in another give 4 to 20.
        SpriteBox box = {float(width - 1), float(height - 1), 0, 0};
        for (int32_t i = 0; i < bitmapCount; ++i) {
            const OpaqueBounds bounds = bitmaps[i]->GetOpaqueBounds();
            box = {std::min(box.left, bounds.left), std::min(box.top, bounds.top), std::max(box.right, bounds.right),
                std::max(box.bottom, bounds.bottom)};
        }
        bbox = box;
    }
    if (!temporary) return;
    // Leaves bitmapCount at 0 again, which Merge takes as the sign of a sprite that was never
    // duplicated.
    for (int32_t i = 0; i < bitmapCount; ++i) delete bitmaps[i];
    delete[] bitmaps;
    bitmaps = nullptr;
    bitmapCount = 0;
}

void CSprite::SetBBoxMode(int32_t mode)
{
    // The cast makes a negative mode a huge number, so one comparison refuses both ends. Changing
    // to manual keeps the present box as the starting one, as ComputeBoundingBox then leaves it
    // alone.
    if (uint32_t(mode) > SpriteBBoxMode_Manual || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

// Does nothing in the other modes, so the mode has to be set first. The values are stored
// unclamped, unlike those SetCollisionMask takes.
void CSprite::SetManualBBox(float left, float top, float right, float bottom)
{
    if (bboxMode == SpriteBBoxMode_Manual) bbox = {left, top, right, bottom};
}

void CSprite::BuildMasks()
{
    FreeMasks();
    // Only a precise, transparent bitmap sprite with frames gets masks from its alpha; for others
    // the old masks are still freed above.
    if (!precise || !transparent || frameCount <= 0 || kind != SpriteKind_Bitmap) return;
    if (entries != nullptr && !ownsEntries) return;
    maskCount = frameCount;
    masks = new SpriteMask[size_t(maskCount)];
    for (int32_t i = 0; i < maskCount; ++i) {
        masks[i] = {height * MaskRowBytes(), new uint8_t[size_t(height) * MaskRowBytes()]};
        BuildFrameMask(nullptr, masks[i], i < bitmapCount ? bitmaps[i] : nullptr, MaskKind_Precise);
    }
    masksBuilt = true;
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, float left, float top, float right, float bottom, int32_t kind,
    uint32_t tolerance)
{
    if (this->kind != SpriteKind_Bitmap) return;
    FreeMasks();
    if (entries != nullptr && !ownsEntries) return;
    bboxMode = mode;
    if (mode == SpriteBBoxMode_FullImage) bbox = {0, 0, float(width - 1), float(height - 1)};
    if (mode == SpriteBBoxMode_Manual) {
        // In a frame 32 wide, -5 becomes 0 and 40 becomes 31.
        const auto clamp = [](float value, int32_t size) { return value < 0 ? 0.0f : std::min(value, float(size - 1)); };
        bbox = {clamp(left, width), clamp(top, height), clamp(right, width), clamp(bottom, height)};
    }
    // The box has to be final before the masks are built, because ellipses and diamonds are drawn
    // from it.
    if (mode == SpriteBBoxMode_Automatic) AutomaticBox(tolerance);
    if (kind == MaskKind_Rectangle) return;
    maskCount = frameCount;
    masks = frameCount > 0 ? new SpriteMask[size_t(frameCount)] : nullptr;
    for (int32_t i = 0; i < maskCount; ++i) {
        masks[i] = {height * MaskRowBytes(), new uint8_t[size_t(height) * MaskRowBytes()]};
        const SpriteMask* first = separate || i == 0 ? nullptr : &masks[0];
        BuildFrameMask(first, masks[i], i < bitmapCount ? bitmaps[i] : nullptr, kind);
    }
    masksBuilt = true;
}

// The box of every pixel above the tolerance; owned entries are cropped to each frame's pixels.
void CSprite::AutomaticBox(uint32_t tolerance)
{
    // FLT_MAX left in place at the end means that no pixel passed the tolerance, and the box
    // becomes all zero.
    SpriteBox box = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int32_t i = 0; i < std::min(frameCount, bitmapCount); ++i) {
        const uint32_t* pixels = PixelsOf(bitmaps[i]);
        const int32_t w = bitmaps[i]->GetWidth(), h = bitmaps[i]->GetHeight();
        int32_t minCol = w, minRow = h, maxCol = -1, maxRow = -1;
        for (int32_t row = 0; row < h; ++row) {
            for (int32_t col = 0; col < w; ++col) {
                const uint32_t alpha = pixels[size_t(row) * w + col] & AlphaBits;
                if (alpha > tolerance) {
                    box = {std::min(box.left, float(col)), std::min(box.top, float(row)), std::max(box.right, float(col)),
                        std::max(box.bottom, float(row))};
                }
                // The crop counts each pixel with any alpha, whatever the tolerance, so faint
                // pixels outside the box are still drawn.
                if (alpha == 0) continue;
                minCol = std::min(minCol, col), maxCol = std::max(maxCol, col);
                minRow = std::min(minRow, row), maxRow = std::max(maxRow, row);
            }
        }
        if (!ownsEntries || entries == nullptr || entries[i] == nullptr) continue;
        TexturePageEntry& entry = *entries[i];
        // A wholly clear frame has no range to crop to: at width 32 the formula below would give a
        // width of -32. It gets a target of 1 x 1 instead.
        if (maxCol < 0) {
            entry.targetX = entry.targetY = 0;
            entry.targetWidth = entry.targetHeight = 1;
            continue;
        }
        // Source and target move together, so the visible pixels stay where they were: pixels in
        // columns 5 to 20 add 5 to sourceX, set targetX to 5 and make both widths 16.
        entry.sourceX = int16_t(entry.sourceX + minCol);
        entry.sourceY = int16_t(entry.sourceY + minRow);
        entry.targetX = int16_t(minCol);
        entry.targetY = int16_t(minRow);
        entry.sourceWidth = entry.targetWidth = int16_t(maxCol - minCol + 1);
        entry.sourceHeight = entry.targetHeight = int16_t(maxRow - minRow + 1);
    }
    bbox = box.left == FLT_MAX ? SpriteBox{} : box;
}

void CSprite::BuildFrameMask(const SpriteMask* first, SpriteMask& mask, const CBitmap32* bitmap, int32_t kind) const
{
    // The callers allocate the bits uninitialised, and set below only ever turns bits on.
    std::memset(mask.bits, 0, size_t(mask.size));
    const int32_t rowBytes = MaskRowBytes();
    const auto set = [&](int32_t col, int32_t row) { mask.bits[size_t(row) * rowBytes + (col >> 3)] |= uint8_t(0x80 >> (col & 7)); };
    if (kind == MaskKind_Precise) {
        // A bitmap of another size is read only where it overlaps the frame, and a missing one
        // gives an empty loop and a clear mask. The pixel rows are stepped by the bitmap's own
        // width, not the sprite's.
        const int32_t w = bitmap == nullptr ? 0 : std::min(width, bitmap->GetWidth());
        const int32_t h = bitmap == nullptr ? 0 : std::min(height, bitmap->GetHeight());
        const uint32_t* pixels = bitmap == nullptr ? nullptr : PixelsOf(bitmap);
        for (int32_t row = 0; row < h; ++row) {
            for (int32_t col = 0; col < w; ++col) {
                if ((pixels[size_t(row) * bitmap->GetWidth() + col] & AlphaBits) != 0) set(col, row);
            }
        }
    } else {
        // The sums are made in double so that two large floats cannot overflow. The extra half
        // pixel in the radii keeps the outermost pixels: a box of 0 to 31 has centre 15.5 and
        // radius 16, so column 0 lies at -0.96875, inside the strict limit of 1 that a radius of
        // 15.5 would miss.
        const float cx = float((double(bbox.left) + bbox.right) * 0.5), cy = float((double(bbox.top) + bbox.bottom) * 0.5);
        const float rx = float(double(cx) - bbox.left + 0.5), ry = float(double(cy) - bbox.top + 0.5);
        const IndexRange cols = ClipToFrame(bbox.left, bbox.right, width);
        const IndexRange rows = ClipToFrame(bbox.top, bbox.bottom, height);
        // An inverted box, such as 10 to 4 with radius -2.5, draws nothing, and the test also
        // keeps the divisions away from a zero radius.
        for (int32_t row = rows.first; rx > 0 && ry > 0 && row <= rows.last; ++row) {
            for (int32_t col = cols.first; col <= cols.last; ++col) {
                const float u = (float(col) - cx) / rx, v = (float(row) - cy) / ry;
                if ((kind == MaskKind_Ellipse && u * u + v * v < 1) || (kind == MaskKind_Diamond && std::fabs(u) + std::fabs(v) < 1)) set(col, row);
            }
        }
    }
    if (first == nullptr) return;
    for (int32_t i = 0; i < mask.size; ++i) mask.bits[i] |= first->bits[i];
}
