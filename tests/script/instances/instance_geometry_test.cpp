// An instance's bounding box and its shape tests, with and without the legacy whole-pixel boxes,
// on sprites the test puts in the sprite table: box edges, rotation, negative scale, thin
// ellipses, oriented boxes and the instances that never collide.
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/oriented_box.h"
#include "shell/startup/options.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Positions in the sprite table that SetUp builds; keep the two in step.
constexpr int32_t Plain = 0;
constexpr int32_t Oriented = 1;

// The parameter is the legacy option, so each test body runs against both kinds of box. The sprite
// table points into the fixture's own members, which is why TearDown unhooks it.
class InstanceGeometry : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        for (CSprite* sprite : {&plain, &oriented}) {
            sprite->frameCount = 1;
            sprite->width = sprite->height = 16;
            // The box is inclusive: 0 to 15 covers all 16 pixels, so its far edge lies at 16 when
            // measured as a length.
            sprite->bbox = {0, 0, 15, 15};
        }
        // The one difference between the two sprites, so differing answers in a test come from the
        // oriented shape alone.
        oriented.rotatedRectangle = true;
        table = {&plain, &oriented};
        Sprites.sprites = table.data();
        Sprites.count = int32_t(table.size());
        Options.pixelRoundedBoxes = GetParam();
    }

    void TearDown() override
    {
        for (CInstance* instance : made) instance->Free(false);
        Sprites.sprites = nullptr;
        Sprites.count = 0;
        Options.pixelRoundedBoxes = false;
    }

    CInstance* Make(float x, float y, int32_t sprite = Plain)
    {
        auto* instance = new CInstance(x, y, 100001 + int32_t(made.size()), -1, false);
        // Going through -1 first makes the next call a real change, even if the new instance
        // already had the wanted index.
        instance->SetSpriteIndex(-1);
        instance->SetSpriteIndex(sprite);
        made.push_back(instance);
        return instance;
    }

    bool legacy() const { return GetParam(); }

    CSprite plain;
    CSprite oriented;
    std::vector<CSprite*> table;
    std::vector<CInstance*> made;
};

// Recomputes before reading, so an angle or scale set just before is included.
SpriteBox BoxOf(CInstance* instance)
{
    instance->ComputeBoundingBox(false);
    return instance->Box();
}

// The tolerance allows for expected values written to two decimals, such as 22.63 for 16 times the
// square root of 2.
void ExpectBox(const SpriteBox& box, SpriteBox expected)
{
    EXPECT_NEAR(box.left, expected.left, 0.01f);
    EXPECT_NEAR(box.top, expected.top, 0.01f);
    EXPECT_NEAR(box.right, expected.right, 0.01f);
    EXPECT_NEAR(box.bottom, expected.bottom, 0.01f);
}

}  // namespace

TEST_P(InstanceGeometry, BoxesComeFromTheMaskSprite)
{
    // Position 10 plus 16 pixels puts the far edges at 26; the legacy box names the last whole
    // pixel, 25.
    ExpectBox(BoxOf(Make(10, 10)), legacy() ? SpriteBox{10, 10, 25, 25} : SpriteBox{10, 10, 26, 26});
    CInstance* rotated = Make(0, 0);
    rotated->SetImageAngle(45);
    // Turned about its origin, the 16-pixel square has corners at (0, 0), (11.31, -11.31), (22.63,
    // 0) and (11.31, 11.31). The legacy values agree with taking one pixel off the far edges and
    // rounding: 21.63 to 22 and 10.31 to 10.
    ExpectBox(BoxOf(rotated), legacy() ? SpriteBox{0, -11, 22, 10} : SpriteBox{0, -11.31f, 22.63f, 11.31f});
    CInstance* mirrored = Make(10, 10);
    mirrored->SetImageXScale(-1);
    const SpriteBox box = BoxOf(mirrored);
    // A scale of -1 flips the box about x = 10, to between 10 - 16 = -6 and 10. The edges must be
    // put back in order, because an overlap test on a reversed box would find nothing.
    EXPECT_LT(box.left, box.right);
    ExpectBox(box, legacy() ? SpriteBox{-6, 10, 9, 25} : SpriteBox{-6, 10, 10, 26});
    // Index 5 is beyond the two sprites in the table, so the box shrinks to the position itself.
    CInstance* shapeless = Make(7, 8, 5);
    ExpectBox(BoxOf(shapeless), {7, 8, 7, 8});
}

TEST_P(InstanceGeometry, PointsOnTheEdges)
{
    CInstance* instance = Make(10, 10);
    // The left edge counts as inside and the right edge does not. The answers are the same in both
    // modes: 25.5 hits although the legacy box ends at 25, and 9.99 is not rounded up to 10.
    EXPECT_TRUE(instance->CollidePoint(10, 15, false)) << "left edge";
    EXPECT_FALSE(instance->CollidePoint(26, 15, false)) << "right edge";
    EXPECT_TRUE(instance->CollidePoint(25.5f, 15, false));
    EXPECT_EQ(instance->CollidePoint(9.99f, 15, false), false);
}

TEST_P(InstanceGeometry, InstancePairsAtTheirEdges)
{
    // The first box spans 10 to 26. One at 25.7 shares a strip 0.3 wide, which rounds to 0 and
    // misses. One at -5.6 ends at 10.4 and shares 0.4, again a miss; one at -5.4 ends at 10.6, and
    // 0.6 rounds up to a hit. Both result columns agree in all rows.
    struct Case {
        float otherX;
        bool collide;
        bool collideLegacy;
    } cases[] = {
        {26, false, false},   // touching exactly
        {25, true, true},     // one column shared
        {25.7f, false, false}, // the shared strip rounds to nothing
        {-5.6f, false, false},
        {-5.4f, true, true},
    };
    CInstance* self = Make(10, 10);
    for (const Case& c : cases) {
        CInstance* other = Make(c.otherX, 10);
        EXPECT_EQ(self->CollideInstance(other, true), legacy() ? c.collideLegacy : c.collide) << c.otherX;
        // Asked the other way round, since the answer must not depend on which instance does the
        // asking.
        EXPECT_EQ(other->CollideInstance(self, true), legacy() ? c.collideLegacy : c.collide) << c.otherX;
    }
}

TEST_P(InstanceGeometry, RectanglesAndSegments)
{
    CInstance* instance = Make(10, 10);
    EXPECT_TRUE(instance->CollideRectangle(0, 0, 12, 12, false));
    EXPECT_TRUE(instance->CollideRectangle(12, 12, 0, 0, false)) << "corners in any order";
    EXPECT_FALSE(instance->CollideRectangle(30, 0, 40, 40, false));
    EXPECT_TRUE(instance->CollideLine(0, 0, 40, 40, false));
    EXPECT_TRUE(instance->CollideLine(40, 40, 0, 0, false)) << "right to left";
    // The line is at y = 35 where x = 10 and only goes lower, while the box ends at 26.
    EXPECT_FALSE(instance->CollideLine(0, 30, 40, 50, false)) << "passes below";
}

TEST_P(InstanceGeometry, AOnePixelThinEllipseIsItsRectangle)
{
    CInstance* instance = Make(10, 10);
    // The ellipse is 0.2 wide, and the positions fall outside, on and within the box's edges.
    // Comparing with the rectangle test instead of fixed answers keeps the two in step in both
    // modes.
    for (float x : {5.0f, 10.0f, 12.0f, 26.0f, 30.0f}) {
        EXPECT_EQ(instance->CollideEllipse(x, 0, x + 0.2f, 40, false), instance->CollideRectangle(x, 0, x + 0.2f, 40, false))
            << x;
    }
    // The centre is 5.25 with radius 5.25, and the box's corner (10, 10) is about 6.7 away, though
    // the bounding rectangles overlap by half a pixel. In the next case the radius is 7 and the
    // corner only about 4.2 from the centre.
    EXPECT_FALSE(instance->CollideEllipse(0, 0, 10.5f, 10.5f, false)) << "the box's corner lies outside the ellipse";
    EXPECT_TRUE(instance->CollideEllipse(0, 0, 14, 14, false));
}

TEST_P(InstanceGeometry, AnOrientedBoxSpriteTestsTheRotatedSquare)
{
    // At 45 degrees both have the same bounding box, but the square inside it is a diamond from
    // (0, 0) to (22.63, 0). At x = 1 the diamond reaches only from -1 to 1, so (1, -10) is in the
    // box and outside the shape.
    CInstance* boxed = Make(0, 0, Plain);
    CInstance* turned = Make(0, 0, Oriented);
    boxed->SetImageAngle(45);
    turned->SetImageAngle(45);
    EXPECT_TRUE(boxed->CollidePoint(1, -10, false)) << "inside the box";
    EXPECT_FALSE(turned->CollidePoint(1, -10, false)) << "outside the square";
    EXPECT_TRUE(turned->CollidePoint(11, 0, false));
    // At x = 18 the diamond's upper edge is at about -4.6, so a rectangle ending at -7 misses it
    // while still lying in the bounding box's corner.
    EXPECT_FALSE(turned->CollideRectangle(18, -11, 22, -7, false));
    EXPECT_FALSE(turned->CollideEllipse(1, -10, 1, -10, false)) << "a zero-size ellipse is its point";
}

TEST_P(InstanceGeometry, DestroyedAndPendingInstancesNeverCollide)
{
    CInstance* self = Make(10, 10);
    CInstance* other = Make(12, 12);
    for (uint32_t flag : {InstanceFlag_Destroyed, InstanceFlag_ManagedDestroyPending}) {
        other->flags |= flag;
        EXPECT_FALSE(other->CollidePoint(15, 15, false));
        EXPECT_FALSE(self->CollideInstance(other, true));
        EXPECT_FALSE(other->CollideRectangle(0, 0, 40, 40, false));
        // Cleared again so the next flag is tested alone. The check after the loop shows that the
        // pair does overlap, so the misses came from the flags.
        other->flags &= ~flag;
    }
    EXPECT_TRUE(self->CollideInstance(other, true));
}

INSTANTIATE_TEST_SUITE_P(Legacy, InstanceGeometry, ::testing::Bool());

TEST(CollisionTreeKey, NonFiniteBoxesGiveAFiniteOrderedKey)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The infinities are clamped to 1e30 with their sign and the NaN becomes 0. The left edge is
    // then greater than the right one, so the two are swapped to keep minimum before maximum.
    const RTreeRect key = CollisionTree_KeyRect({inf, nan, -inf, 5});
    EXPECT_EQ(key.minX, -1e30f);
    EXPECT_EQ(key.maxX, 1e30f);
    EXPECT_EQ(key.minY, 0);
    EXPECT_EQ(key.maxY, 5);
}

TEST(OrientedBox, AZeroRadiusEllipseIsItsDegenerateRectangle)
{
    // The arguments are a centre and two radii. A circle at (12, 5) with radius 3 reaches back to
    // x = 9 and hits; one at (14, 14) is about 5.7 from the corner (10, 10) and misses.
    const OrientedBox box = OrientedBox::FromRectangle(0, 0, 10, 10);
    EXPECT_TRUE(box.IntersectsEllipse(5, 5, 0, 3));
    EXPECT_FALSE(box.IntersectsEllipse(20, 5, 0, 3));
    EXPECT_TRUE(box.IntersectsEllipse(12, 5, 3, 3));
    EXPECT_FALSE(box.IntersectsEllipse(14, 14, 3, 3));
}
