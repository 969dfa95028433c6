// A word drawn for real on OpenGL under the offscreen driver with a font the builder's rasteriser
// made from DejaVu Sans: glyph pixels where the glyphs are, none in the space between them.
#include "draw/text/font_table.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_layout.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/state/draw_state.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/texture_table.h"

#include "draw/text/rasterised_font_support.h"

#include <gtest/gtest.h>

namespace {

class GlFontDraw : public GlGraphicsTest<64, true> {
protected:
    void TearDown() override
    {
        // Pending vertices are dealt with before the fonts and textures they may use go, and the
        // OpenGL fixture comes last.
        VertexBuilder_EndFrame();
        Font_InitTable();
        GR_Text_Shutdown();
        GR_Texture_FreeAll();
        GlGraphicsTest::TearDown();
    }

    // Keeps the glyph measures the font was made from, so the tests can work out where ink must
    // appear.
    RasterisedTestFont font_;
};

TEST_F(GlFontDraw, AWordLightsItsGlyphsAndNotTheSpaceBetween)
{
    GR_Text_SetFont(Font_Append(font_.Make()));
    GR_Draw_SetColor(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
    // Black everywhere means the red byte is 0 wherever no glyph was drawn.
    GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
    const int32_t penX = 4;
    GR_Text_Draw(float(penX), 8, "I I", -1, -1);
    const std::vector<uint32_t> pixels = Pixels();
    // Counts pixels in columns from up to but not including to, kept within the image. The red
    // byte must exceed 0x40, so faint smoothed edges do not count as ink.
    auto litInColumns = [&](int32_t from, int32_t to) {
        int32_t lit = 0;
        for (int32_t x = std::max(from, 0); x < std::min<int32_t>(to, kSize); ++x) {
            for (uint32_t y = 0; y < kSize; ++y) lit += (At(pixels, uint32_t(x), y) & 0xFF) > 0x40 ? 1 : 0;
        }
        return lit;
    };
    const datafile::Glyph& i = font_.GlyphOf('I');
    const int32_t firstLeft = penX + i.offset, firstRight = firstLeft + i.w;
    const int32_t secondLeft = penX + i.shift + font_.GlyphOf(' ').shift + i.offset, secondRight = secondLeft + i.w;
    EXPECT_GT(litInColumns(firstLeft, firstRight), 0);
    EXPECT_GT(litInColumns(secondLeft, secondRight), 0);
    // One column on each side of the gap is left out, as a glyph's smoothed edge may spill into
    // it.
    EXPECT_EQ(litInColumns(firstRight + 1, secondLeft - 1), 0);
    EXPECT_EQ(litInColumns(secondRight + 1, kSize), 0);
}

// A justified line of a laid-out block spreads its ink over the whole box.
TEST_F(GlFontDraw, AJustifiedLineReachesBothEdgesOfItsBox)
{
    GR_Text_SetFont(Font_Append(font_.Make()));
    GR_Draw_SetColor(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
    GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
    const int32_t left = 4, box = 56, top = 8;
    TStringList list;
    GR_Text_LayoutBlock("I I I IIIIIIIIIIIIIIIIIIIIIIIIIIII", list, box, 64, 3, true, 0, 0, 0, nullptr, nullptr);
    ASSERT_EQ(list.Count(), 2);
    ASSERT_GT(list.lines[0].spaceExtra, 10.0f);
    GR_Text_DrawLayout(float(left), float(top), list, 0);
    const std::vector<uint32_t> pixels = Pixels();
    // Starting values that no lit pixel would give: if nothing was drawn, both edge checks fail.
    int32_t first = kSize, last = -1;
    // Extended drawing puts a line's top where the font's ascender says.
    const CFontVL& f = *GR_Text_CurrentFont();
    const int32_t lineTop = top + f.lineHeight - f.ascender - f.ascenderOffset;
    // Looks just at the rows of the first line, so the long second line cannot pass for its ink.
    for (int32_t x = 0; x < int32_t(kSize); ++x) {
        for (int32_t y = lineTop; y < std::min<int32_t>(lineTop + f.lineHeight, kSize); ++y) {
            if ((At(pixels, uint32_t(x), uint32_t(y)) & 0xFF) <= 0x40) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    const datafile::Glyph& i = font_.GlyphOf('I');
    EXPECT_NEAR(first, left + i.offset, 1);
    // The last advance ends at the box's right edge, so the ink stops short of it by the blank
    // part after the I: shift less offset and width. One pixel of leeway covers rounding.
    EXPECT_NEAR(last + 1, left + box - (i.shift - i.offset - i.w), 1);
}

}  // namespace
