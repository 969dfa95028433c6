// Fonts made of a sprite's frames, on the recording device: the glyphs built from the frames, the
// appended space, the character map cut to the frames, glyph fields held to their 16 bits, and
// spaces that advance without drawing.
#include "draw/text/font_table.h"
#include "draw/text/sprite_font.h"
#include "draw/text/text_draw.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/texture_table.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

class SpriteFont : public RecordingGraphics {
protected:
    // A sprite of `frames` 4 x 6 frames whose images are 1 to `frames` pixels wide from x 1.
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        const uint32_t pixels[16] = {};
        texture_ = GR_Texture_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
        GR_SetView2D(0, 0, float(kWidth), float(kHeight), 0);
        sprite_ = MakeSprite(10);
    }

    void TearDown() override
    {
        VertexBuilder_EndFrame();
        Font_InitTable();
        GR_Text_Shutdown();
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    int32_t MakeSprite(int32_t frames)
    {
        const int32_t index = Sprite_CreateEmpty();
        char name[] = "spr_digits";
        Sprite_SetSlot(index, new CSprite(), name);
        CSprite* sprite = Sprite_GetByIndex(index);
        sprite->width = 4;
        sprite->height = 6;
        sprite->frameCount = sprite->ownedEntryCount = sprite->entryCount = frames;
        sprite->ComputeRadius();
        sprite->ownsEntries = true;
        sprite->entries = new TexturePageEntry*[size_t(frames)];
        for (int32_t i = 0; i < frames; ++i) {
            sprite->entries[i] = new TexturePageEntry{0, 0, int16_t(1 + i % 4), 6, 1, 0, 4, 6, 4, 6, int16_t(texture_)};
        }
        return index;
    }

    uint64_t DrawnVertices(const std::function<void()>& draw)
    {
        ClearLog();
        draw();
        VertexBuilder_Flush();
        return RecordingGraphics::DrawnVertices();
    }

    int32_t texture_ = -1;
    int32_t sprite_ = -1;
};

TEST_F(SpriteFont, DigitsGainASpaceAsWideAsTheWidestDigit)
{
    const CFontVL* font = Font_Get(Font_AddSprite(sprite_, '0', 1, 2));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GlyphCount(), 11);
    EXPECT_EQ(font->firstChar, 32u);
    EXPECT_EQ(font->lastChar, 43);
    EXPECT_EQ(font->name, "spr_digits");
    EXPECT_EQ(font->lineHeight, 6);
    const FontGlyph* three = font->GetGlyph('3');
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->w, 3);       // its frame
    EXPECT_EQ(three->shift, 4 + 2);  // the image's 4 pixels and the separation
    EXPECT_EQ(three->offset, -1);
    EXPECT_EQ(font->GetGlyph(' ')->shift, 6);
    // Not proportional: every frame is the sprite's width.
    EXPECT_EQ(Font_Get(Font_AddSprite(sprite_, '0', 0, 0))->GetGlyph('0')->shift, 4);
}

// Glyph records hold 16 bits: a separation or a sprite height past them is held to their ends in
// every glyph; the space added takes the widest digit's shift, and -999 when every digit's is less.
TEST_F(SpriteFont, SeparationsAndHeightsPastSixteenBitsAreHeldToTheirEnds)
{
    const struct {
        int32_t separation, height;
        int16_t shift, h;
    } cases[] = {
        {2147483647, 6, 32767, 6},
        {-2147483647 - 1, 6, -32768, 6},
        {40000, 6, 32767, 6},
        {-40000, 6, -32768, 6},
        {32763, 6, 32767, 6},
        {32762, 6, 32766, 6},
        {0, 40000, 4, 32767},
    };
    for (const auto& c : cases) {
        Sprite_GetByIndex(sprite_)->height = c.height;
        const CFontVL* font = Font_Get(Font_AddSprite(sprite_, '0', 0, c.separation));
        ASSERT_NE(font, nullptr) << c.separation;
        ASSERT_EQ(font->GlyphCount(), 11) << c.separation;
        for (const FontGlyph& glyph : font->glyphs) {
            const int16_t shift = glyph.character == ' ' ? std::max<int16_t>(c.shift, -999) : c.shift;
            EXPECT_EQ(glyph.shift, shift) << c.separation << " " << glyph.character;
            EXPECT_EQ(glyph.h, c.h) << c.separation << " " << glyph.character;
        }
    }
}

TEST_F(SpriteFont, AMapLongerThanTheFramesIsCutToThem)
{
    const CFontVL* font = Font_Get(Font_AddSpriteExt(MakeSprite(3), "abcdef", 1, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GlyphCount(), 4);  // a, b, c and the space
    EXPECT_EQ(font->GetGlyph('d'), nullptr);
    const CFontVL* spaced = Font_Get(Font_AddSpriteExt(MakeSprite(3), "a b", 1, 0));
    EXPECT_EQ(spaced->GlyphCount(), 3);
}

TEST_F(SpriteFont, SpacesMoveThePenWithoutDrawingAndReplacingKeepsTheName)
{
    const int32_t index = Font_AddSprite(sprite_, '0', 1, 0);
    GR_Text_SetFont(index);
    EXPECT_EQ(DrawnVertices([] { GR_Text_Draw(0, 0, "1 2", -1, -1); }), 12u);
    EXPECT_EQ(GR_Text_Width("1 2", -1, -1), 2 + 4 + 3);
    const std::string name = Font_GetName(index);
    EXPECT_TRUE(Font_ReplaceSpriteExt(index, sprite_, "xy", 1, 0));
    EXPECT_EQ(Font_GetName(index), name);
    EXPECT_NE(Font_Get(index)->GetGlyph('x'), nullptr);
    EXPECT_FALSE(Font_ReplaceSprite(index + 5, sprite_, '0', 1, 0));
}

TEST_F(SpriteFont, SkeletalAndVectorSpritesBuildNoFont)
{
    const int32_t index = Font_AddSprite(sprite_, '0', 1, 0);
    for (const int32_t kind : {SpriteKind_Skeletal, SpriteKind_Vector}) {
        CSprite* sprite = Sprite_GetByIndex(sprite_);
        sprite->kind = kind;
        if (kind == SpriteKind_Skeletal) sprite->frameCount = 2147483647;  // as a skeletal sprite counts them
        EXPECT_EQ(Font_AddSprite(sprite_, '0', 1, 0), -1) << kind;
        EXPECT_EQ(Font_AddSpriteExt(sprite_, "0123", 1, 0), -1) << kind;
        EXPECT_FALSE(Font_ReplaceSprite(index, sprite_, 'a', 1, 0)) << kind;
        EXPECT_FALSE(Font_ReplaceSpriteExt(index, sprite_, "abc", 1, 0)) << kind;
        EXPECT_EQ(Font_Get(index)->firstChar, 32u) << "the font is unchanged";
    }
}

TEST_F(SpriteFont, AtMostTheFirst32767FramesBecomeCharacters)
{
    const int32_t many = MakeSprite(40000);
    const CFontVL* font = Font_Get(Font_AddSprite(many, 0x1000, 0, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GlyphCount(), 32767 + 1) << "with the space";
    const FontGlyph* last = font->GetGlyph(0x1000 + 32766);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->w, 32766);
    EXPECT_EQ(font->GetGlyph(0x1000 + 32767), font->GetGlyph(0x25AF));
}

}  // namespace
