// A font's glyph lookup: the glyph of each character through runs, gaps and a repeated character,
// the fallback box for a character the font lacks, and nothing when it lacks the box too.
#include "draw/text/font.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// A font holding one glyph per character given (ascending), each glyph's shift its place in the table.
void FillGlyphs(CFontVL& font, std::initializer_list<uint32_t> characters)
{
    int16_t place = 0;
    for (uint32_t character : characters) {
        FontGlyph glyph;
        glyph.character = uint16_t(character);
        glyph.shift = place++;
        font.glyphs.push_back(glyph);
    }
}

TEST(FontGlyphLookup, EachCharacterFindsTheFirstGlyphHoldingIt)
{
    CFontVL font;
    FillGlyphs(font, {'A', 'B', 'D', 'D', 'E', 'G', 'H', kFallbackCharacter});
    struct Case {
        uint32_t character;
        int16_t place;  // -1: the fallback box's
    } cases[] = {
        {'A', 0}, {'B', 1}, {'D', 2}, {'E', 4}, {'G', 5}, {'H', 6},  // runs, a gap and a repeat
        {'C', 7}, {'@', 7}, {'Z', 7}, {0x10041, 7},                   // missing: the box
        {kFallbackCharacter, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        const FontGlyph* glyph = font.GetGlyph(c.character);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->shift, c.place);
    }
}

TEST(FontGlyphLookup, AMissingCharacterWithoutTheBoxHasNoGlyph)
{
    CFontVL empty;
    EXPECT_EQ(empty.GetGlyph('A'), nullptr);
    CFontVL font;
    FillGlyphs(font, {'B', 'C', 'C'});
    EXPECT_EQ(font.GetGlyph('A'), nullptr);
    EXPECT_EQ(font.GetGlyph('D'), nullptr);
    ASSERT_NE(font.GetGlyph('C'), nullptr);
    EXPECT_EQ(font.GetGlyph('C')->shift, 1);
}

}  // namespace
