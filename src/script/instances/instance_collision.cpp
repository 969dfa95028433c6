// An instance's bounding box from its mask sprite, and its tests against points, rectangles,
// ellipses, segments and other instances: box rejection first, then the oriented box when the
// sprite asks for it, then the per-pixel test of the sprite or skeleton when asked and precise.
#include "core/runtime/profiler.h"
#include "core/text/number_truncation.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "sprites/skeletons/skeleton_instance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Added to the right and bottom edges by the point, ellipse and line tests when boxes are not
// pixel-rounded. It pulls the exclusive edge in slightly. At large coordinates it is lost in float
// precision (1000 stays 1000), and the edge is then excluded by the >= comparison alone.
constexpr float Fraction = -0.00001f;
constexpr uint32_t NeverCollides = InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The
// clamp comes in because converting an out-of-range float to an integer is undefined.
int32_t Rounded(float value) { return ClampToInt32(std::nearbyint(value)); }

bool HasFrames(const CSprite* sprite) { return sprite != nullptr && sprite->frameCount > 0; }

// Whether the rounded spans of two overlapping extents cover at least one pixel each way.
bool CoversPixel(float low, float high) { return std::floor(low + 0.5f) != std::floor(high + 0.5f); }

}  // namespace

const CSprite* CInstance::MaskSprite() const
{
    return Sprite_GetByIndex(maskIndex >= 0 ? maskIndex : spriteIndex);
}

SpriteBox CInstance::LocalBox(const CSprite* sprite) const
{
    SpriteBox local;
    if (sprite->NineSliceEnabled()) {
        sprite->GetScaledBBox(local, imageXScale, imageYScale, Instance_PixelRoundedBoxes());
        // The rotated path of ComputeBoundingBox takes 1 off again after rounding, so the edges
        // must be exclusive while they are rotated. Without an angle the box is stored as it
        // comes.
        if (Instance_PixelRoundedBoxes() && imageAngle != 0) {
            local.right += 1;
            local.bottom += 1;
        }
        return local;
    }
    const float ox = float(sprite->originX);
    const float oy = float(sprite->originY);
    local.left = imageXScale * (std::min(sprite->bbox.left, sprite->bbox.right) - ox);
    // The sprite's right and bottom name the last covered pixel, hence the + 1. With a box of 0 to
    // 15, origin 8 and scale 2, left is -16 and right is 16, which is 32 wide. A negative scale
    // leaves left greater than right, so users of this box must order the edges themselves.
    local.right = imageXScale * (std::max(sprite->bbox.left, sprite->bbox.right) - ox + 1);
    local.top = imageYScale * (std::min(sprite->bbox.top, sprite->bbox.bottom) - oy);
    local.bottom = imageYScale * (std::max(sprite->bbox.top, sprite->bbox.bottom) - oy + 1);
    return local;
}

void CInstance::ComputeBoundingBox(bool updateTree)
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_ComputeBoundingBox);
    // Taken before anything is overwritten, because the tree finds the instance's entry by the box
    // it was stored under.
    const SpriteBox old = Box();
    const CSprite* sprite = MaskSprite();
    // Without a mask sprite the box shrinks to the instance's position.
    SpriteBox box{x, y, x, y};
    flags &= ~(InstanceFlag_BoundingBoxDirty | InstanceFlag_PreciseMask);
    if (sprite != nullptr) {
        const bool legacy = Instance_PixelRoundedBoxes();
        const SpriteBox local = LocalBox(sprite);
        if (imageAngle != 0) {
            const float a = imageAngle * std::numbers::pi_v<float> / 180.0f;
            const float c = std::cos(a);
            const float s = std::sin(a);
            // A corner's x is c * localX + s * localY, and the two terms vary independently over
            // the four corners, so the sum of their minimums is the leftmost corner. The y axis
            // points down, which gives the sine terms of top and bottom the opposite sign. At 90
            // degrees a local box of -16 to 16 by 0 to 10 becomes x to x + 10 by y - 16 to y + 16.
            box.left = x + std::min(c * local.left, c * local.right) + std::min(s * local.top, s * local.bottom);
            box.right = x + std::max(c * local.left, c * local.right) + std::max(s * local.top, s * local.bottom);
            box.top = y + std::min(c * local.top, c * local.bottom) - std::max(s * local.left, s * local.right);
            box.bottom = y + std::max(c * local.top, c * local.bottom) - std::min(s * local.left, s * local.right);
            // Rounding comes first, on the exclusive edges; the 1 then turns right and bottom into
            // the last covered pixel.
            if (legacy) box = {std::nearbyint(box.left), std::nearbyint(box.top), std::nearbyint(box.right) - 1,
                               std::nearbyint(box.bottom) - 1};
        } else if (sprite->NineSliceEnabled()) {
            // The local box of a nine-slice sprite already includes the scale, so it is only moved
            // into place.
            box = {x + local.left, y + local.top, x + local.right, y + local.bottom};
        } else {
            box.left = x + (sprite->bbox.left - float(sprite->originX)) * imageXScale;
            box.right = box.left + imageXScale * (sprite->bbox.right - sprite->bbox.left + 1);
            box.top = y + (sprite->bbox.top - float(sprite->originY)) * imageYScale;
            box.bottom = box.top + imageYScale * (sprite->bbox.bottom - sprite->bbox.top + 1);
            if (legacy) box = {std::nearbyint(box.left), std::nearbyint(box.top), std::nearbyint(box.right),
                               std::nearbyint(box.bottom)};
            // A negative scale mirrors the box. With sprite columns 0 to 15, origin 0, scale -1
            // and x = 100, left is 100 and right is 84, so they trade places. This must precede
            // the pixel-rounded subtraction below, which then gives 84 to 99; subtracting first
            // would give 83 to 100.
            if (box.left > box.right) std::swap(box.left, box.right);
            if (box.top > box.bottom) std::swap(box.top, box.bottom);
            if (legacy) {
                box.right -= 1;
                box.bottom -= 1;
            }
        }
        if (sprite->precise) flags |= InstanceFlag_PreciseMask;
    }
    boundingBox[0] = box.left;
    boundingBox[1] = box.top;
    boundingBox[2] = box.right;
    boundingBox[3] = box.bottom;
    if (updateTree) CollisionTree_UpdateInstance(this, old);
}

OrientedBox CInstance::GetOrientedBox() const
{
    const CSprite* sprite = MaskSprite();
    const SpriteBox local = sprite != nullptr ? LocalBox(sprite) : SpriteBox{};
    const float a = imageAngle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // The corners go round the box from the top left: top right, bottom right, bottom left. Both
    // arrays must keep the same order.
    const float lx[4] = {local.left, local.right, local.right, local.left};
    const float ly[4] = {local.top, local.top, local.bottom, local.bottom};
    OrientedBox box;
    for (int i = 0; i < 4; ++i) {
        // The half pixel puts whole coordinates at pixel centres: unrotated, the pixel from 10 to
        // 11 spans 9.5 to 10.5 here, with 10 in its middle.
        box.x[i] = x - 0.5f + c * lx[i] + s * ly[i];
        box.y[i] = y - 0.5f + c * ly[i] - s * lx[i];
    }
    return box;
}

void CInstance::PoseSkeleton()
{
    SpriteBox posed;
    // When there is no skeleton or it gives no box, the box and flags stay untouched, so the
    // caller's dirty check still falls back to the sprite's box. That is why the callers pose
    // first and check the flag afterwards.
    if (skeletonInstance == nullptr ||
        !skeletonInstance->GetBoundingBox(posed, GetImageIndex(), x, y, imageXScale, imageYScale, imageAngle))
        return;
    boundingBox[0] = posed.left;
    boundingBox[1] = posed.top;
    boundingBox[2] = posed.right;
    boundingBox[3] = posed.bottom;
    // Clearing the dirty flag keeps ComputeBoundingBox from replacing the posed box with the
    // sprite's, and the precise flag sends the shape tests on to the skeleton.
    flags = (flags | InstanceFlag_PreciseMask) & ~InstanceFlag_BoundingBoxDirty;
}

// The common preparation of the shape tests: the box up to date, and an instance that can collide.
bool CInstance::Collidable() const
{
    if (flags & NeverCollides) return false;
    // This holds for skeleton instances too: without a mask sprite that has frames, they fail
    // every shape test.
    return HasFrames(MaskSprite());
}

bool CInstance::CollidePoint(float px, float py, bool precise)
{
    PoseSkeleton();
    if (flags & InstanceFlag_BoundingBoxDirty) ComputeBoundingBox(false);
    // In pixel-rounded mode the box ends on its last covered pixel, so 1 makes the edge exclusive:
    // a box from 10 to 19 contains 19.5 but not 20.
    const float m = Instance_PixelRoundedBoxes() ? 1.0f : Fraction;
    const SpriteBox box = Box();
    if ((flags & NeverCollides) || px >= box.right + m || px < box.left || py >= box.bottom + m || py < box.top)
        return false;
    if (!Collidable()) return false;
    const CSprite* sprite = MaskSprite();
    if (sprite->rotatedRectangle && !GetOrientedBox().ContainsPoint(px, py)) return false;
    if (!precise || !sprite->precise) return true;
    if (skeletonInstance != nullptr)
        return skeletonInstance->CollidePoint(GetImageIndex(), x, y, imageXScale, imageYScale, imageAngle, px, py);
    // The pixel test works in whole pixels, so position and point are rounded, while the image
    // index is truncated: 2.9 still tests frame 2.
    return sprite->CollidePoint(TruncateToInt32(GetImageIndex()), Rounded(x), Rounded(y), imageXScale, imageYScale,
                                imageAngle, Rounded(px), Rounded(py));
}

bool CInstance::CollideRectangle(float x1, float y1, float x2, float y2, bool precise)
{
    PoseSkeleton();
    if (flags & InstanceFlag_BoundingBoxDirty) ComputeBoundingBox(false);
    const bool legacy = Instance_PixelRoundedBoxes();
    // No shrinking margin is needed here outside pixel-rounded mode, since the pixel coverage
    // check at the end settles overlaps that are too thin.
    const float m = legacy ? 1.0f : 0.0f;
    const SpriteBox box = Box();
    // The corners may arrive in any order; the comparisons below need them sorted.
    const SpriteBox shape{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (shape.left >= box.right + m || box.left > shape.right || shape.top >= box.bottom + m || box.top > shape.bottom)
        return false;
    if (!Collidable()) return false;
    const CSprite* sprite = MaskSprite();
    // The axis-aligned box of a turned sprite has empty corners, and this rejects shapes that lie
    // only in those.
    if (sprite->rotatedRectangle && !GetOrientedBox().IntersectsBox(OrientedBox::FromRectangle(x1, y1, x2, y2)))
        return false;
    // The flag is set by a precise mask sprite or by a posed skeleton, so it is only valid once
    // the box has been brought up to date above.
    if (precise && (flags & InstanceFlag_PreciseMask)) {
        const SpriteBox rounded{float(Rounded(shape.left)), float(Rounded(shape.top)), float(Rounded(shape.right)),
                           float(Rounded(shape.bottom))};
        if (skeletonInstance != nullptr)
            return skeletonInstance->CollideRectangle(GetImageIndex(), x, y, imageXScale, imageYScale, imageAngle,
                                                      rounded);
        return sprite->CollideRectangle(TruncateToInt32(GetImageIndex()), box, Rounded(x), Rounded(y), imageXScale,
                                        imageYScale, imageAngle, rounded);
    }
    if (legacy) return true;
    // An overlap from 10.4 to 10.6 rounds to 10 and 11 and counts, while one from 10.6 to 11.4
    // rounds to 11 twice and does not. Edges that merely touch give an empty span and miss as
    // well.
    return CoversPixel(std::max(box.left, shape.left), std::min(box.right, shape.right)) &&
           CoversPixel(std::max(box.top, shape.top), std::min(box.bottom, shape.bottom));
}

bool CInstance::CollideEllipse(float x1, float y1, float x2, float y2, bool precise)
{
    PoseSkeleton();
    if (flags & InstanceFlag_BoundingBoxDirty) ComputeBoundingBox(false);
    const float m = Instance_PixelRoundedBoxes() ? 1.0f : Fraction;
    const SpriteBox box = Box();
    const SpriteBox shape{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (shape.left >= box.right + m || box.left > shape.right || shape.top >= box.bottom + m || box.top > shape.bottom)
        return false;
    if (!Collidable()) return false;
    // Thinness is judged after rounding, so a width from 10.2 to 10.4 counts as none. The early
    // return below also guarantees that rx and ry are not zero when the corner test divides by
    // them.
    const SpriteBox rounded{std::nearbyint(shape.left), std::nearbyint(shape.top), std::nearbyint(shape.right),
                       std::nearbyint(shape.bottom)};
    // A one-pixel-thin ellipse has no inside of its own: it is its rectangle.
    if (rounded.left == rounded.right || rounded.top == rounded.bottom) return CollideRectangle(x1, y1, x2, y2, precise);
    const CSprite* sprite = MaskSprite();
    const float cx = (shape.left + shape.right) / 2;
    const float cy = (shape.top + shape.bottom) / 2;
    if (sprite->rotatedRectangle &&
        !GetOrientedBox().IntersectsEllipse(cx, cy, (shape.right - shape.left) / 2, (shape.bottom - shape.top) / 2))
        return false;
    if (precise && (flags & InstanceFlag_PreciseMask)) {
        if (skeletonInstance != nullptr)
            return skeletonInstance->CollideEllipse(GetImageIndex(), x, y, imageXScale, imageYScale, imageAngle,
                                                    rounded);
        return sprite->CollideEllipse(TruncateToInt32(GetImageIndex()), box, Rounded(x), Rounded(y), imageXScale,
                                      imageYScale, imageAngle, rounded);
    }
    const bool outsideX = cx < box.left || cx > box.right;
    const bool outsideY = cy < box.top || cy > box.bottom;
    // The bounding rectangles already overlap. If the centre lies within the box's span on one
    // axis, the ellipse's own axis through the centre reaches the box, so it is a hit. Otherwise
    // the box lies diagonally off the centre and only a corner can decide.
    if (!outsideX || !outsideY) return true;
    const float rcx = (rounded.left + rounded.right) / 2;
    const float rcy = (rounded.top + rounded.bottom) / 2;
    const float rx = (rounded.right - rounded.left) / 2;
    const float ry = (rounded.bottom - rounded.top) / 2;
    for (float cornerX : {box.left, box.right}) {
        for (float cornerY : {box.top, box.bottom}) {
            // Scaling by the radii turns the ellipse into a unit circle. For an ellipse over 0 to
            // 20 by 0 to 10, the corner (16, 8) gives 0.36 + 0.36 and hits, while (18, 9) gives
            // 0.64 + 0.64 and misses.
            const float dx = (cornerX - rcx) / rx;
            const float dy = (cornerY - rcy) / ry;
            if (dx * dx + dy * dy <= 1) return true;
        }
    }
    return false;
}

bool CInstance::CollideLine(float x1, float y1, float x2, float y2, bool precise)
{
    PoseSkeleton();
    if (flags & InstanceFlag_BoundingBoxDirty) ComputeBoundingBox(false);
    const float m = Instance_PixelRoundedBoxes() ? 1.0f : Fraction;
    const SpriteBox box = Box();
    // With the ends ordered left to right, only the first can need clipping at the left edge and
    // only the second at the right. The y values move along so that each end stays a pair.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const SpriteBox shape{x1, std::min(y1, y2), x2, std::max(y1, y2)};
    if (shape.left >= box.right + m || box.left > shape.right || shape.top >= box.bottom + m || box.top > shape.bottom)
        return false;
    if (!Collidable()) return false;
    float ax = x1;
    float ay = y1;
    float bx = x2;
    float by = y2;
    // A vertical line has no slope to divide by and needs no clipping, as its x has already passed
    // the box test.
    if (x2 > x1) {
        const float slope = (y2 - y1) / (x2 - x1);
        // For a line from (0, 0) to (20, 10) and a box starting at 10, the slope is 0.5 and the
        // first end moves to (10, 5).
        if (ax < box.left) {
            ay += (box.left - ax) * slope;
            ax = box.left;
        }
        if (bx > box.right + m) {
            by = y1 + (box.right + m - x1) * slope;
            bx = box.right + m;
        }
    }
    // Within the box's columns, a segment misses only if both ends are above or both are below;
    // with ends on different sides it must cross the box.
    if ((ay < box.top && by < box.top) || (ay >= box.bottom + m && by >= box.bottom + m)) return false;
    const CSprite* sprite = MaskSprite();
    if (sprite->rotatedRectangle && !GetOrientedBox().IntersectsLine(ax, ay, bx, by)) return false;
    if (!precise || !(flags & InstanceFlag_PreciseMask)) return true;
    if (skeletonInstance != nullptr)
        return skeletonInstance->CollideLine(GetImageIndex(), x, y, imageXScale, imageYScale, imageAngle, x1, y1, x2, y2);
    // The pixel test gets the original ends, not the clipped ones, which served only the box
    // tests.
    return sprite->CollideLine(TruncateToInt32(GetImageIndex()), box, Rounded(x), Rounded(y), imageXScale, imageYScale,
                               imageAngle, Rounded(x1), Rounded(y1), Rounded(x2), Rounded(y2));
}

bool CInstance::CollideInstance(CInstance* other, bool updateBoxes)
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_CollisionInstance);
    if (other == this || (flags & NeverCollides) || (other->flags & NeverCollides)) return false;
    // An explicit mask index overrides the skeleton, so only instances without one take this path.
    // The next line swaps the roles, so that the callee is the one with the skeleton.
    if (skeletonInstance != nullptr && maskIndex < 0) return CollideInstancePrecise(other, true);
    if (other->skeletonInstance != nullptr && other->maskIndex < 0) return other->CollideInstancePrecise(this, true);
    // A caller passing false must have brought both boxes up to date itself. The refresh here also
    // moves the tree entries, unlike the one in the shape tests.
    if (updateBoxes) {
        if (flags & InstanceFlag_BoundingBoxDirty) ComputeBoundingBox(true);
        if (other->flags & InstanceFlag_BoundingBoxDirty) other->ComputeBoundingBox(true);
    }
    const bool legacy = Instance_PixelRoundedBoxes();
    const float b = legacy ? 1.0f : 0.0f;
    const SpriteBox mine = Box();
    const SpriteBox theirs = other->Box();
    // Touching edges do not collide: 0 to 10 misses 10 to 20, and in pixel-rounded mode 0 to 9
    // misses 10 to 19, since 10 >= 9 + 1.
    if (theirs.left >= mine.right + b || mine.left >= theirs.right + b || theirs.top >= mine.bottom + b ||
        mine.top >= theirs.bottom + b)
        return false;
    const CSprite* sprite = MaskSprite();
    const CSprite* otherSprite = other->MaskSprite();
    if (!HasFrames(sprite) || !HasFrames(otherSprite)) return false;
    const bool anyPrecise = sprite->precise || otherSprite->precise;
    // For precise sprites this is an early rejection before the costlier pixel test, worthwhile
    // only when one of them is turned; a rotated-rectangle mask needs it as part of its shape.
    if ((sprite->rotatedRectangle || otherSprite->rotatedRectangle ||
         (anyPrecise && (imageAngle != 0 || other->imageAngle != 0))) &&
        !GetOrientedBox().IntersectsBox(other->GetOrientedBox()))
        return false;
    if (anyPrecise) {
        const int32_t frame = TruncateToInt32(GetImageIndex());
        const int32_t otherFrame = TruncateToInt32(other->GetImageIndex());
        if (legacy)
            return sprite->CollideSpriteCompat(frame, mine, x, y, imageXScale, imageYScale, imageAngle, otherSprite,
                                               otherFrame, theirs, other->x, other->y, other->imageXScale,
                                               other->imageYScale, other->imageAngle);
        return sprite->CollideSprite(frame, mine, x, y, imageXScale, imageYScale, imageAngle, otherSprite, otherFrame,
                                     theirs, other->x, other->y, other->imageXScale, other->imageYScale,
                                     other->imageAngle);
    }
    if (legacy) return true;
    return CoversPixel(std::max(mine.left, theirs.left), std::min(mine.right, theirs.right)) &&
           CoversPixel(std::max(mine.top, theirs.top), std::min(mine.bottom, theirs.bottom));
}

// This instance has the skeleton; the other may have one too. The margin on the other's right
// and bottom is 1 in both modes.
bool CInstance::CollideInstancePrecise(CInstance* other, bool precise)
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_PreciseCollision);
    PoseSkeleton();
    // Both poses come before the dirty checks, which then compute a sprite box only for an
    // instance whose skeleton gave none.
    other->PoseSkeleton();
    if (flags & InstanceFlag_BoundingBoxDirty) ComputeBoundingBox(true);
    if (other->flags & InstanceFlag_BoundingBoxDirty) other->ComputeBoundingBox(true);
    const float m = Instance_PixelRoundedBoxes() ? 1.0f : Fraction;
    const SpriteBox a = Box();
    const SpriteBox b = other->Box();
    if (b.left >= a.right + m || a.left >= b.right + 1 || b.top >= a.bottom + m || a.top >= b.bottom + 1) return false;
    const CSprite* otherSprite = other->MaskSprite();
    // Only the other side must have frames; this instance's own sprite may be missing, hence the
    // null check further down.
    if (!HasFrames(otherSprite)) return false;
    const CSprite* sprite = MaskSprite();
    if (!precise || !((sprite != nullptr && sprite->precise) || otherSprite->precise)) return true;
    // Two skeletons are tested against each other; otherwise this skeleton is tested against the
    // other's current sprite frame, placed with the other's position, scale and angle.
    if (other->skeletonInstance != nullptr) return skeletonInstance->CollideSkeleton(*other->skeletonInstance);
    return skeletonInstance->CollideSpriteMask(otherSprite, TruncateToInt32(other->GetImageIndex()), other->x, other->y,
                                               other->imageXScale, other->imageYScale, other->imageAngle);
}
