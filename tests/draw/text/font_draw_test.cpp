// Lines of text on the recording device, read back from the vertices each draw reads: kerning,
// corner colours, graded colours across a line, rotation and the alignment of laid-out text.
#include "draw/text/font_table.h"
#include "draw/text/text_draw.h"
#include "gfx/state/draw_state.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/texture_table.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// A and V on a 32 x 16 texture of their own, 5 wide, advancing 7, V kerning -2 after A; and Z,
// which does not advance.
CFontVL* TwoLetterFont(int32_t texture)
{
    auto* font = new CFontVL();
    font->glyphs = {{.character = 'A', .x = 1, .y = 1, .w = 5, .h = 15, .shift = 7, .kerning = {}},
        {.character = 'V', .x = 8, .y = 1, .w = 5, .h = 15, .shift = 7, .kerning = {{'A', -2}}},
        {.character = 'Z', .x = 15, .y = 1, .w = 2, .h = 15, .shift = 0, .kerning = {}}};
    font->textureId = texture;
    font->quadPadding = 0.0f;
    font->MeasureLineHeight();
    font->valid = true;
    return font;
}

class FontDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        const std::vector<uint32_t> pixels(32 * 16, 0xFFFFFFFF);
        texture_ = GR_Texture_CreateFromData(32, 16, reinterpret_cast<const uint8_t*>(pixels.data()), uint32_t(pixels.size() * 4));
        font_ = TwoLetterFont(texture_);
        GR_Text_SetFont(Font_Append(font_));
        GR_Draw_ResetColour();
        // The first draws make the texture's GPU side and its sampler, which end the batch early.
        for (int i = 0; i < 2; ++i) {
            GR_Text_Draw(0, 0, "AV", -1, -1);
            VertexBuilder_Flush();
        }
        ClearLog();
    }

    void TearDown() override
    {
        VertexBuilder_EndFrame();
        GR_Text_Shutdown();
        GR_CornerIdsOn = false;
        Font_InitTable();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    // The vertices of the one draw the action made.
    std::vector<Vertex> Drawn(const std::function<void()>& action)
    {
        ClearLog();
        action();
        VertexBuilder_Flush();
        if (Lines("Draw").size() != 1) return {};
        const std::vector<uint8_t> bytes = LastDrawnBytes(sizeof(Vertex));
        std::vector<Vertex> vertices(bytes.size() / sizeof(Vertex));
        std::memcpy(vertices.data(), bytes.data(), bytes.size());
        return vertices;
    }

    int32_t texture_ = -1;
    CFontVL* font_ = nullptr;
};

const uint32_t AV[] = {'A', 'V', 0};
const uint32_t VA[] = {'V', 'A', 0};

TEST_F(FontDraw, KerningPullsVTowardsAButNotTheOtherWay)
{
    std::vector<Vertex> av = Drawn([] { Font_Get(0)->DrawString(10, 0, AV, 0xFFFFFF, 1); });
    ASSERT_EQ(av.size(), 12u);
    EXPECT_FLOAT_EQ(av[0].x, 9.0f);        // the pen less the one-texel border
    EXPECT_FLOAT_EQ(av[6].x, 9.0f + 7 - 2);  // advanced 7, kerned -2
    std::vector<Vertex> va = Drawn([] { Font_Get(0)->DrawString(10, 0, VA, 0xFFFFFF, 1); });
    ASSERT_EQ(va.size(), 12u);
    EXPECT_FLOAT_EQ(va[6].x, 9.0f + 7);
    // The quad reaches one texel past the glyph: u from (x - 1) / 32.
    EXPECT_FLOAT_EQ(av[0].u, 0.0f);
    EXPECT_FLOAT_EQ(av[1].u, 7.0f / 32);
}

TEST_F(FontDraw, CornerTagsMarkTheSixVerticesOfAWhiteGlyph)
{
    GR_CornerIdsOn = true;
    const uint32_t a[] = {'A', 0};
    std::vector<uint32_t> colours;
    for (const Vertex& v : Drawn([&] { Font_Get(0)->DrawString(0, 0, a, 0xFFFFFF, 1); })) colours.push_back(v.colour);
    EXPECT_THAT(colours, ::testing::ElementsAre(0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFEFFFEu));
}

TEST_F(FontDraw, GradedColoursRunAcrossTheWholeLine)
{
    const uint32_t red = 0x0000FF, blue = 0xFF0000;
    const uint32_t colours[4] = {red, blue, blue, red};
    const uint32_t text[] = {'A', 'A', 0};
    std::vector<Vertex> drawn = Drawn([&] { Font_Get(0)->DrawStringColour(0, 0, text, colours, 1); });
    ASSERT_EQ(drawn.size(), 12u);
    EXPECT_EQ(drawn[0].colour, 0xFF0000FFu);                 // left edge: red
    EXPECT_EQ(drawn[1].colour, drawn[6].colour);             // the first glyph's right is the second's left
    EXPECT_NE(drawn[1].colour, 0xFF0000FFu);
    EXPECT_EQ(drawn[7].colour, 0xFFFF0000u);                 // right edge: blue
    const uint32_t flat[] = {'Z', 0};  // a line without width takes the left colours
    drawn = Drawn([&] { Font_Get(0)->DrawStringColour(0, 0, flat, colours, 1); });
    ASSERT_EQ(drawn.size(), 6u);
    for (const Vertex& v : drawn) EXPECT_EQ(v.colour, 0xFF0000FFu);
}

TEST_F(FontDraw, TextTurnedNinetyDegreesRunsUpwards)
{
    std::vector<Vertex> drawn = Drawn([] { Font_Get(0)->DrawStringTransformed(10, 20, AV, 1, 1, 90, 0xFFFFFF, 1); });
    ASSERT_EQ(drawn.size(), 12u);
    EXPECT_LT(drawn[6].y, drawn[0].y);
    EXPECT_NEAR(drawn[6].x, drawn[0].x, 1e-3f);
}

TEST_F(FontDraw, LaidOutTextFollowsTheAlignments)
{
    GR_Text_SetHalign(1);
    std::vector<Vertex> centred = Drawn([] { GR_Text_Draw(20, 0, "A", -1, -1); });
    ASSERT_EQ(centred.size(), 6u);
    EXPECT_FLOAT_EQ(centred[0].x, 20.0f - 3 - 1);  // half of 7 is 3
    GR_Text_SetHalign(0);
    GR_Text_SetValign(1);
    font_->lineHeight = 15;
    std::vector<Vertex> middle = Drawn([] { GR_Text_Draw(0, 40, "A\nA", 20, -1); });
    ASSERT_EQ(middle.size(), 12u);
    EXPECT_FLOAT_EQ(middle[0].y, 40.0f - 7 - 10 - 1);
    EXPECT_FLOAT_EQ(middle[6].y, 40.0f - 7 - 10 - 1 + 20);
    // Right-aligned transformed text ends at x whatever the wrapping width: its line is 7 wide.
    GR_Text_SetValign(0);
    GR_Text_SetHalign(2);
    std::vector<Vertex> right = Drawn([] { GR_Text_DrawTransformed(30, 0, "A", -1, -1, 2, 1, 0); });
    ASSERT_EQ(right.size(), 6u);
    EXPECT_FLOAT_EQ(right[0].x, 30.0f - 7 * 2 - 2);  // the quad's left: offset 0 less one texel, doubled
}

}  // namespace
