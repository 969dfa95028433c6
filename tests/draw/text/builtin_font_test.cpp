// The built-in font on the recording device: which one the game's generation picks, its glyphs,
// and text drawn and measured with it when the draw state names no font.
#include "core/data_image/game_header.h"
#include "draw/text/builtin_font.h"
#include "draw/text/text_draw.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/texture_table.h"

#include <gtest/gtest.h>

namespace {

class BuiltinFont : public RecordingGraphics {
protected:
    void TearDown() override
    {
        VertexBuilder_EndFrame();
        GR_Text_Shutdown();
        NewRuntime = false;
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }
};

TEST_F(BuiltinFont, TheGenerationPicksTheFont)
{
    struct Case {
        bool newRuntime;
        const char* name;
        int32_t glyphs;
        int32_t lastChar;
    } cases[] = {{true, "DejaVu Sans Mono", 96, 127}, {false, "debug", 105, 136}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR_Text_Shutdown();
        NewRuntime = c.newRuntime;
        GR_Text_SetFont(999);
        const CFontVL* font = GR_Text_CurrentFont();
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->name, c.name);
        EXPECT_EQ(font->GlyphCount(), c.glyphs);
        EXPECT_EQ(font->lastChar, c.lastChar);
        EXPECT_EQ(font->quadPadding, 0.5f);
        EXPECT_GT(font->LineHeight(), 8);
        EXPECT_NE(font->GetGlyph(127), nullptr);  // characters the face lacks show its box
    }
    EXPECT_EQ(GR_Text_CurrentFont()->textureWidth, 256);
    EXPECT_EQ(GR_Text_CurrentFont()->textureHeight, 128);
}

TEST_F(BuiltinFont, TextWithoutAFontDrawsAndMeasuresWithIt)
{
    NewRuntime = true;
    EXPECT_EQ(GR_Text_Width("ab", -1, -1), 2 * GR_Text_CurrentFont()->GlyphAdvance('a'));
    ClearLog();
    GR_Text_Draw(0, 0, "ab", -1, -1);
    VertexBuilder_Flush();
    EXPECT_EQ(DrawnVertices(), 12u);
}

}  // namespace
