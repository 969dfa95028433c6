// draw_highscore drawn for real on OpenGL with a rasterised font: each place on its tenth of the
// height, the name from x1 and the score ending at x2.
#include "core/builtins/builtin_function_table.h"
#include "draw/text/font_table.h"
#include "draw/text/text_draw.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/state/draw_state.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/texture_table.h"
#include "script/code/function_lookup.h"
#include "shell/input/high_score.h"
#include "shell/input/interaction_builtins.h"

#include "draw/text/rasterised_font_support.h"

#include <gtest/gtest.h>

namespace {

class GlDrawHighscore : public GlGraphicsTest<256, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        Function_FreeTable();
        Interaction_RegisterBuiltins();
        HighScore_Init();
    }

    void TearDown() override
    {
        Function_FreeTable();
        HighScore_Init();
        VertexBuilder_EndFrame();
        Font_InitTable();
        GR_Text_Shutdown();
        GR_Texture_FreeAll();
        GlGraphicsTest::TearDown();
    }

    static void DrawHighscore(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find("draw_highscore", &id));
        RValue args[4] = {RValue_Real(x1), RValue_Real(y1), RValue_Real(x2), RValue_Real(y2)};
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        BuiltinFunctions.entries[id].function(result, nullptr, nullptr, 4, args);
    }

    RasterisedTestFont font_;
};

// The first and last lit columns of the rows [top, bottom); -1 when none is lit.
std::pair<int32_t, int32_t> LitSpan(const std::vector<uint32_t>& pixels, uint32_t size, uint32_t top, uint32_t bottom)
{
    int32_t first = -1, last = -1;
    for (uint32_t x = 0; x < size; ++x) {
        for (uint32_t y = top; y < bottom; ++y) {
            if ((pixels[size_t(y) * size + x] & 0xFF) <= 0x40) continue;
            if (first < 0) first = int32_t(x);
            last = int32_t(x);
        }
    }
    return {first, last};
}

}  // namespace

TEST_F(GlDrawHighscore, NamesStartAtTheLeftAndScoresEndAtTheRightOnePlacePerTenth)
{
    HighScore_Add("II", 100);
    HighScore_Add("II", 90);
    GR_Text_SetFont(Font_Append(font_.Make()));
    GR_Draw_SetColor(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
    GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
    constexpr int32_t x1 = 10, x2 = 200, y1 = 0, y2 = 250;  // a place every 25 rows
    DrawHighscore(x1, y1, x2, y2);
    const std::vector<uint32_t> pixels = Pixels();
    const datafile::Glyph& i = font_.GlyphOf('I');
    const datafile::Glyph& zero = font_.GlyphOf('0');
    for (uint32_t place = 0; place < 3; ++place) {
        const auto [first, last] = LitSpan(pixels, kSize, place * 25, place * 25 + 25);
        if (place < 2) EXPECT_EQ(first, x1 + i.offset) << "place " << place + 1 << ": the name starts at x1";
        else EXPECT_GE(first, x1) << "place 3: \"<nobody>\" from x1";
        // A score ends at x2 less the last digit's space to the right of its ink.
        EXPECT_LE(last, x2) << "place " << place + 1;
        EXPECT_GE(last, x2 - (zero.shift - zero.offset - zero.w) - 2) << "place " << place + 1;
    }
}
