/*
 * Checks collision masks, from the way they are built to the way they are tested. Masks come from
 * frame pixels, from shapes laid in a box or from a data file, and are then met with points,
 * shapes and other sprites placed by position, origin, scale and rotation. Most tests build a
 * small sprite with a known pixel pattern through MaskedSprite, so that the column a world
 * position falls on can be worked out by hand. Scales near zero and huge coordinates are included
 * because they push computed columns out of integer range.
 */
#include "sprites/table/sprite_test_support.h"

#include "datafile/sprite_masks.h"

#include <cstring>

namespace {

// width x height pixels, opaque where `opaque(col, row)` holds.
template <typename Opaque>
std::vector<bool> Pixels(int32_t width, int32_t height, Opaque opaque)
{
    std::vector<bool> pixels;
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t col = 0; col < width; ++col) pixels.push_back(opaque(col, row));
    }
    return pixels;
}

std::vector<bool> Opaque(int32_t width, int32_t height) { return std::vector<bool>(size_t(width) * height, true); }

// A precise sprite whose masks are built from its frames.
CSprite* MaskedSprite(int32_t width, int32_t height, std::vector<std::vector<bool>> frames)
{
    std::vector<CBitmap32*> bitmaps;
    for (const std::vector<bool>& frame : frames) bitmaps.push_back(FrameFrom(width, height, frame));
    CSprite* sprite = SpriteWithFrames(width, height, bitmaps);
    // The box edges are inclusive, so a frame 8 wide gets a right edge of 7.
    sprite->bbox = {0, 0, float(width - 1), float(height - 1)};
    sprite->BuildMasks();
    return sprite;
}

bool Bit(const CSprite& sprite, int32_t frame, int32_t col, int32_t row)
{
    return sprite.MaskBitSet(col, row, sprite.GetFrameMask(frame));
}

}  // namespace

TEST_F(SpriteTest, PointTestsFollowPositionOriginAndMirroring)
{
    CSprite* full = MaskedSprite(8, 8, {Opaque(8, 8)});
    EXPECT_TRUE(full->CollidePoint(0, 100, 100, 1, 1, 0, 100, 100));
    // At x 100 the eight columns cover 100 to 107, so 108 is the first position past them.
    EXPECT_FALSE(full->CollidePoint(0, 100, 100, 1, 1, 0, 108, 100));
    CSprite* column5 = MaskedSprite(8, 1, {Pixels(8, 1, [](int32_t col, int32_t) { return col == 5; })});
    column5->originX = 4;
    // Column 5 lies 1 to 2 units right of origin 4. Unmirrored that is the pixel at 101; mirrored
    // about 100 it is the span from 98 to 99, so 98 hits and 101 misses.
    EXPECT_TRUE(column5->CollidePoint(0, 100, 0, -1, 1, 0, 98, 0));
    EXPECT_FALSE(column5->CollidePoint(0, 100, 0, -1, 1, 0, 101, 0));
    EXPECT_TRUE(column5->CollidePoint(0, 100, 0, 1, 1, 0, 101, 0));
    // One unit divided by a scale of 1e-30 is a column near 1e30, which fits no integer, so the
    // test must miss before it indexes the mask.
    EXPECT_FALSE(column5->CollidePoint(0, 100, 0, 1e-30f, 1, 0, 101, 0));
}

TEST_F(SpriteTest, BoxModesIgnoreWhatTheyDoNotHandle)
{
    CSprite* sprite = MaskedSprite(4, 4, {Pixels(4, 4, [](int32_t col, int32_t row) { return col == 1 && row == 2; })});
    sprite->SetBBoxMode(0);
    // Mode 1 takes the whole frame, so the right edge is 3 whatever mode 0 made of the single set
    // pixel.
    sprite->SetBBoxMode(1);
    EXPECT_EQ(sprite->bbox.right, 3);
    sprite->SetBBoxMode(3);
    EXPECT_EQ(sprite->bboxMode, 1);
    // A manual box has no effect while the mode is 1; the left edge stays 0.
    sprite->SetManualBBox(1, 1, 2, 2);
    EXPECT_EQ(sprite->bbox.left, 0);
    // Mode 0 goes back to the pixels, where the one set pixel at column 1, row 2 gives left 1 and
    // bottom 2.
    sprite->SetBBoxMode(0);
    EXPECT_EQ(sprite->bbox.left, 1);
    EXPECT_EQ(sprite->bbox.bottom, 2);
    // A negative value wraps up into the range, -1 + 4 = 3, and a zero divisor gives the value
    // back unchanged.
    EXPECT_FLOAT_EQ(FmodPositive(-1, 4), 3);
    EXPECT_FLOAT_EQ(FmodPositive(5, 0), 5);
}

TEST_F(SpriteTest, CollisionMaskKindsBuildTheirShapes)
{
    const auto full = Opaque(10, 10);
    CSprite* sprite = MaskedSprite(10, 10, {full});
    sprite->SetCollisionMask(true, 2, 0, 0, 9, 9, 2, 0);  // ellipse in the whole frame
    // The middle of the left edge lies inside the ellipse, the corner outside it.
    EXPECT_TRUE(Bit(*sprite, 0, 0, 4));
    EXPECT_FALSE(Bit(*sprite, 0, 0, 0));
    sprite->SetCollisionMask(true, 2, 0, 0, 9, 9, 3, 0);  // diamond
    EXPECT_TRUE(Bit(*sprite, 0, 4, 1));
    EXPECT_FALSE(Bit(*sprite, 0, 1, 1));
    sprite->SetCollisionMask(true, 2, 0, 0, 9, 9, 1, 0);  // rectangle: no masks
    EXPECT_EQ(sprite->GetFrameMask(0), nullptr);
    EXPECT_EQ(sprite->CollisionMaskCount(), 0);

    CSprite* faint = SpriteWithFrames(2, 2, {FrameFrom(2, 2, {false, false, false, true})});
    int32_t bytes = 0;
    faint->bitmaps[0]->GetPixelData(&bytes)[3] = 0x640000FFu;  // alpha 100
    // Pixel 3 is (1, 1). Its alpha of 100 is below the 128 in the top byte of the tolerance, so
    // the box ignores it and collapses to 0, while the mask keeps its bit.
    faint->SetCollisionMask(true, 0, 0, 0, 0, 0, 0, 128u << 24);
    EXPECT_EQ(faint->bbox.right, 0);
    EXPECT_EQ(faint->bbox.bottom, 0);
    EXPECT_TRUE(Bit(*faint, 0, 1, 1));
    EXPECT_FALSE(Bit(*faint, 0, 0, 0));
}

TEST_F(SpriteTest, JoinedMasksAddTheFirstFramesShape)
{
    CSprite* sprite = MaskedSprite(3, 1, {{true, false, false}, {false, true, false}, {false, false, true}});
    sprite->SetCollisionMask(false, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(sprite->CollisionMaskCount(), 3);
    // Bits run from the top of the byte, so columns 0, 1 and 2 are 0x80, 0x40 and 0x20. Frame 1
    // becomes 0x80 | 0x40 = 0xC0 and frame 2 becomes 0x80 | 0x20 = 0xA0; 0xE0 there would mean
    // that the joins had piled up.
    EXPECT_EQ(sprite->GetFrameMask(1)[0], 0xC0);
    EXPECT_EQ(sprite->GetFrameMask(2)[0], 0xA0);
    EXPECT_EQ(sprite->GetFrameMask(-1)[0], 0xA0);
}

TEST_F(SpriteTest, ShapeMasksStayInsideTheFrameWhateverTheBox)
{
    CSprite* sprite = MaskedSprite(9, 3, {Opaque(9, 3)});
    // Set first because a manual box is ignored in other modes.
    sprite->bboxMode = SpriteBBoxMode_Manual;
    sprite->SetManualBBox(-1e9f, -3, 1e30f, 1e9f);
    sprite->SetCollisionMask(true, 4, 0, 0, 0, 0, 2, 0);
    const uint8_t* mask = sprite->GetFrameMask(0);
    // Nine columns take two bytes a row. The second byte holds column 8 in its top bit, and the
    // other seven bits are padding that an unclamped shape would fill.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(mask[row * 2 + 1] & 0x7F, 0) << row;
}

TEST_F(SpriteTest, DataMasksEqualMasksBuiltFromTheSamePixels)
{
    const auto shape = Pixels(11, 3, [](int32_t col, int32_t row) { return (col + row) % 3 == 0; });
    std::vector<uint8_t> rgba;
    for (bool opaque : shape) rgba.insert(rgba.end(), {0, 0, 0, uint8_t(opaque ? 255 : 0)});
    Load(datafile::WriteDataFile(GameWith({datafile::Sprite{.name = "spr", .width = 11, .height = 3, .frames = {0},
        .masks = {datafile::SpriteMaskFromPixels(11, 3, rgba)}}})));
    const CSprite* fromData = Sprite_GetByIndex(0);
    const CSprite* built = MaskedSprite(11, 3, {shape});
    // Eleven columns need two bytes a row, so three rows make the 6 bytes compared.
    EXPECT_EQ(std::memcmp(fromData->GetFrameMask(0), built->GetFrameMask(0), 6), 0);
    EXPECT_EQ(fromData->CollisionMaskCount(), 1);
}

TEST_F(SpriteTest, SpritePairsMeetPixelByPixelInEveryPlacement)
{
    // A: 8 x 8, only columns 0 to 3 set; B: 2 x 2, all set; both with origin 0.
    const CSprite* a = MaskedSprite(8, 8, {Pixels(8, 8, [](int32_t col, int32_t) { return col < 4; })});
    const CSprite* b = MaskedSprite(2, 2, {Opaque(2, 2)});
    const float far = 33554432.0f;  // 2^25, where x + 1 == x in single precision
    struct Case {
        const char* name;
        float ax, ay, axs, ays, angle;
        SpriteBox aBox;
        float bx, by;
        bool exact, compat;
        // One unit suits B's 2 x 2 pixels, but far + 1 rounds back to far and would leave an empty
        // box, so that case passes 8.
        float bExtent = 1;  // B's instance box reaches this far right and down
    } cases[] = {
        {"OnASetColumn", 100, 100, 1, 1, 0, {100, 100, 107, 107}, 101, 101, true, true},
        {"OnAClearColumn", 100, 100, 1, 1, 0, {100, 100, 107, 107}, 105, 101, false, false},
        {"Mirrored", 107, 100, -1, 1, 0, {100, 100, 107, 107}, 105, 101, true, true},
        {"ScaledOntoAClearColumn", 100, 100, 2, 1, 0, {100, 100, 115, 107}, 109, 101, false, false},
        {"ScaledOntoASetColumn", 100, 100, 2, 1, 0, {100, 100, 115, 107}, 103, 101, true, true},
        {"Rotated", 108, 108, 1, 1, 180, {100, 100, 108, 108}, 106, 106, true, true},
        {"FarApart", 100, 100, 1, 1, 0, {100, 100, 107, 107}, 1e30f, 1e30f, false, false},
        {"PastSingleSteps", far, far, 1, 1, 0, {far, far, far + 8, far + 8}, far, far, true, true, 8},
        {"NearlyZeroScale", 100, 100, 1e-30f, 1, 0, {100, 100, 101, 101}, 100, 100, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteBox bBox = {c.bx, c.by, c.bx + c.bExtent, c.by + c.bExtent};
        // The exact and compat tests agree in all cases but NearlyZeroScale, where compat reports
        // a hit. Scaled by 2, A's set columns cover 100 to 108, so B at 103 hits and at 109
        // misses. Turned by 180 about 108 they cover 104 to 108, so 106 hits.
        EXPECT_EQ(a->CollideSprite(0, c.aBox, c.ax, c.ay, c.axs, c.ays, c.angle, b, 0, bBox, c.bx, c.by, 1, 1, 0), c.exact);
        EXPECT_EQ(a->CollideSpriteCompat(0, c.aBox, c.ax, c.ay, c.axs, c.ays, c.angle, b, 0, bBox, c.bx, c.by, 1, 1, 0), c.compat);
    }
}

TEST_F(SpriteTest, BoxesTouchingAtAnEdgeScanNoColumn)
{
    const CSprite* a = MaskedSprite(8, 8, {Opaque(8, 8)});
    const CSprite* b = MaskedSprite(8, 8, {Opaque(8, 8)});
    // The boxes share just the line x = 10, which has no width. Below, the overlap from 10 to 10.2
    // is narrower than a pixel but still gets a column scanned.
    EXPECT_FALSE(a->CollideSprite(0, {2, 0, 10, 8}, 2, 0, 1, 1, 0, b, 0, {10, 0, 18, 8}, 10, 0, 1, 1, 0));
    EXPECT_TRUE(a->CollideSprite(0, {2.9f, 0, 10.2f, 8}, 2.9f, 0, 1, 1, 0, b, 0, {10, 0, 18, 8}, 10, 0, 1, 1, 0));
}

TEST_F(SpriteTest, ShapesMeetTheMaskWithinTheInstanceBox)
{
    const CSprite* a = MaskedSprite(8, 8, {Pixels(8, 8, [](int32_t col, int32_t) { return col < 4; })});
    const SpriteBox box = {100, 100, 107, 107};
    EXPECT_TRUE(a->CollideRectangle(0, box, 100, 100, 1, 1, 0, {102, 102, 103, 103}));
    EXPECT_FALSE(a->CollideRectangle(0, box, 100, 100, 1, 1, 0, {105, 100, 120, 120}));
    EXPECT_TRUE(a->CollideEllipse(0, box, 100, 100, 1, 1, 0, {96, 96, 104, 104}));
    EXPECT_FALSE(a->CollideEllipse(0, box, 100, 100, 1, 1, 0, {105, 96, 115, 104}));
    // The line passes (100, 102), which is on set column 0. The next one stays between x 105 and
    // 107, where the columns are clear.
    EXPECT_TRUE(a->CollideLine(0, box, 100, 100, 1, 1, 0, 96, 98, 110, 112));
    EXPECT_FALSE(a->CollideLine(0, box, 100, 100, 1, 1, 0, 105, 90, 107, 120));
    EXPECT_FALSE(a->CollideRectangle(0, box, 100, 100, 1e-30f, 1e-30f, 0, {-1e30f, -1e30f, 1e30f, 1e30f}));
}
