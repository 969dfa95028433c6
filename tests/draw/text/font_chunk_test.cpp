// The FONT reader: both record layouts into the font table, glyph records copied out of the image,
// and damaged chunks refused with the loader's message.
#include "draw/text/font_test_support.h"

namespace {

TEST_F(FontTest, BothRecordLayoutsFillTheFontAndItsGlyphs)
{
    // Runs the same expectations over both layouts; where they differ, the expected value depends
    // on the version.
    for (uint8_t version : {uint8_t(17), uint8_t(16)}) {
        SCOPED_TRACE(int(version));
        // The empty first entry keeps its index: it counts towards Font_Count and has no font, and
        // the hand-made font stays at 1.
        Load(GameWithFonts({std::nullopt, HandMadeFont()}, version));
        ASSERT_EQ(Font_Count(), 2);
        EXPECT_EQ(Font_Get(0), nullptr);
        EXPECT_STREQ(Font_GetName(0), "<undefined>");
        EXPECT_STREQ(Font_GetName(1), "fnt_hand");
        const CFontVL* font = Font_Get(1);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->name, "Hand");
        EXPECT_EQ(font->size, version >= 17 ? 12.0f : -12.0f);  // only the float size is made positive
        EXPECT_EQ(font->firstChar, 65u);
        EXPECT_EQ(font->charset, 1);
        EXPECT_EQ(font->antialias, 2);
        EXPECT_EQ(font->lastChar, 86);
        // Under version 16 the font ends up with 0 for both ascender values.
        EXPECT_EQ(font->ascenderOffset, version >= 17 ? 3 : 0);
        EXPECT_EQ(font->ascender, version >= 17 ? 9 : 0);
        EXPECT_EQ(font->textureWidth, 32);
        EXPECT_EQ(font->lineHeight, 12);
        EXPECT_EQ(font->quadPadding, 0.5f);
        ASSERT_EQ(font->GlyphCount(), 2);
        const FontGlyph* v = font->GetGlyph('V');
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->x, 11);
        EXPECT_EQ(v->h, 12);
        // Kerning is stored with the second glyph of a pair and looked up by the character before
        // it. V after A moves by -2, while A after V has no pair.
        ASSERT_NE(CFontVL::FindKerning('A', *v), nullptr);
        EXPECT_EQ(CFontVL::FindKerning('A', *v)->amount, -2);
        EXPECT_EQ(CFontVL::FindKerning('V', *font->GetGlyph('A')), nullptr);
    }
}

TEST_F(FontTest, GlyphsAreCopiedOutOfTheImage)
{
    Image image = datafile::WriteDataFile(GameWithFonts({HandMadeFont()}));
    Load(image);
    // Offsets are worked out from the test's own image, which has the same layout as the loaded
    // one.
    const uint32_t record = ItemOf(image, ReaderChunkOf(image, "FONT").data, 0);
    const uint32_t glyph = GetU32(image, record + 52);
    // Overwrites the first glyph's shift in the loaded image itself. The font must still answer 8,
    // which it can only do from a copy of its own.
    LittleEndian_Write<int16_t>(GameData.image + glyph + 10, 99);
    EXPECT_EQ(Font_Get(0)->GetGlyph('A')->shift, 8);
}

TEST_F(FontTest, DamagedChunksAreRefusedWithTheLoadersMessage)
{
    const Image sound = datafile::WriteDataFile(GameWithFonts({HandMadeFont()}));
    const uint32_t chunk = ReaderChunkOf(sound, "FONT").data;
    const uint32_t record = ItemOf(sound, chunk, 0);
    const uint32_t second = GetU32(sound, record + 56);
    // A case overwrites one 32-bit word at a place in the file. For GlyphsOutOfOrder, 0x00020041
    // gives the second glyph the character 65 in its low half, the same as the first, so equal
    // characters are refused as well as falling ones.
    struct Case {
        const char* name;
        uint32_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"GlyphPastTheFile", record + 56, uint32_t(sound.size()) + 64, "glyph"},
        {"KerningPastTheRecord", second + 12, 0x7FFF0000, "kerning pairs"},
        {"GlyphsOutOfOrder", second, 0x00020041, "65 does not follow 65"},
        {"EntryNotInTpag", record + 28, GetU32(sound, record + 28) + 2, "is not an entry of TPAG"},
        {"CountPastTheChunk", chunk, 0x40000000, "count"},
        {"GlyphCountPastTheChunk", record + 48, 0x40000000, "glyph count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so an error can come from that one word alone.
        Image damaged = sound;
        PutU32(damaged, c.at, c.value);
        const std::string message = LoadError(damaged);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // The message has to name the chunk as well as the fault.
        EXPECT_NE(message.find("FONT"), std::string::npos) << message;
    }
}

}  // namespace
