/*
 * Checks font records from three sides: where the writer places their fields, which descriptions
 * it refuses and which damaged words the validator reports, and what the rasteriser produces from
 * real faces. The layout and damage tests share a hand-made two-glyph font placed in a small game,
 * so their offsets and expected numbers depend on that font. The rasteriser tests check the made
 * glyphs directly, and the last one takes a made font through the writer and the validator.
 */
#include "tools/datafile/file_view.h"

#include "datafile/font_rasteriser.h"
#include "datafile/png.h"
#include "datafile/validator.h"
#include "datafile/writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace datafile;

namespace {

// The rasteriser tests need both faces installed at these paths, since RasteriseFont throws
// std::runtime_error for a path it cannot open.
const char* const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const DejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Glyphs must ascend by character, and the pair on 86 names the glyph before it, 65. The
// fractional size matters too, as the two record layouts store it differently.
Font TwoGlyphFont()
{
    return Font{.name = "fnt_small", .displayName = "Small", .size = -12.5f, .bold = true, .firstChar = 65, .charset = 1,
        .antialias = 2, .lastChar = 86, .texturePageEntry = 0, .scaleX = 2.0f, .ascenderOffset = 3, .ascender = 9,
        .glyphs = {{.character = 65, .x = 2, .y = 2, .w = 7, .h = 10, .shift = 8},
            {.character = 86, .x = 11, .y = 2, .w = 7, .h = 10, .shift = 8, .kerning = {{65, -2}}}}};
}

Game GameWithFont(const Font& font, uint8_t formatVersion = 17)
{
    Game game = MinimalGame();
    game.header.formatVersion = formatVersion;
    game.texturePageEntries = {{.sourceWidth = 32, .sourceHeight = 16}};
    game.texturePages = {TexturePageFromPixels(32, 16, std::vector<uint8_t>(32 * 16 * 4, 0xFF))};
    // The empty first slot puts the font at index 1, which is why the tests read item 1 of the
    // FONT list.
    game.fonts = {std::nullopt, font};
    return game;
}

}  // namespace

TEST(FontLayout, BothRecordLayoutsPlaceTheirFieldsAndGlyphs)
{
    FileView file{WriteDataFile(GameWithFont(TwoGlyphFont()))};
    uint32_t list = file.Chunk("FONT");
    EXPECT_EQ(file.U32(list), 2u);
    EXPECT_EQ(file.Item(list, 0), 0u);
    uint32_t record = file.Item(list, 1);
    EXPECT_EQ(file.TextAt(record), "fnt_small");
    EXPECT_EQ(file.TextAt(record + 4), "Small");
    EXPECT_EQ(file.F32(record + 8), -12.5f);
    EXPECT_EQ(file.U32(record + 12), 1u);
    // Three fields share this word: the low 16 bits are firstChar, 0x0041 = 65, the next byte is
    // the charset, 1, and the top byte is 3, one more than the antialias value of 2.
    EXPECT_EQ(file.U32(record + 20), 0x03010041u);
    EXPECT_EQ(file.U32(record + 24), 86u);
    EXPECT_EQ(file.U32(record + 28), file.Item(file.Chunk("TPAG"), 0));
    EXPECT_EQ(file.F32(record + 32), 2.0f);
    EXPECT_EQ(file.I32(record + 40), 3);
    EXPECT_EQ(file.I32(record + 44), 9);
    EXPECT_EQ(file.I32(record + 48), 2);
    uint32_t v = file.U32(record + 56);
    EXPECT_EQ(file.Read<uint16_t>(v), 86);
    // The pair count ends the glyph's first 16 bytes, and the pairs follow at once, 4 bytes each:
    // the other character, then the amount.
    EXPECT_EQ(file.Read<int16_t>(v + 14), 1);
    EXPECT_EQ(file.Read<int16_t>(v + 16), 65);
    EXPECT_EQ(file.Read<int16_t>(v + 18), -2);

    file = FileView{WriteDataFile(GameWithFont(TwoGlyphFont(), 16))};
    record = file.Item(file.Chunk("FONT"), 1);
    // Before version 17 the size is an integer, so -12.5 becomes -13. The two ascender words are
    // absent as well, which moves the glyph count from +48 to +40 and the first glyph's offset
    // from +52 to +44.
    EXPECT_EQ(file.I32(record + 8), -13);
    EXPECT_EQ(file.I32(record + 40), 2);
    EXPECT_EQ(file.Read<uint16_t>(file.U32(record + 44)), 65);
    EXPECT_FALSE(ValidateDataFile(file.image));
}

TEST(FontLayout, DescriptionsTheLoaderCouldNotReadAreRefused)
{
    Font unordered = TwoGlyphFont();
    std::swap(unordered.glyphs[0], unordered.glyphs[1]);
    Font pairsUnordered = TwoGlyphFont();
    pairsUnordered.glyphs[1].kerning = {{66, 1}, {65, 1}};
    Font noEntry = TwoGlyphFont();
    noEntry.texturePageEntry = 1;
    struct Case {
        const char* name;
        Font font;
        const char* message;
    } cases[] = {
        {"GlyphsOutOfOrder", unordered, "glyph 1 is not after its predecessor"},
        {"PairsOutOfOrder", pairsUnordered, "kerning pairs of character 86"},
        {"EntryOutOfRange", noEntry, "names texture-page entry 1 of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            WriteDataFile(GameWithFont(c.font));
            ADD_FAILURE() << "written";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(FontValidation, DamagedRecordsAreFaults)
{
    const std::vector<uint8_t> sound = WriteDataFile(GameWithFont(TwoGlyphFont()));
    const uint32_t record = FileView{sound}.Item(FileView{sound}.Chunk("FONT"), 1);
    const uint32_t second = FileView{sound}.U32(record + 56);
    // Each case overwrites one 32-bit word of a sound file, which can cover two 16-bit fields.
    // 0x00020041 makes the second glyph's character 65, equal to the first, so repeats are faults
    // too. 0x7FFF0000 sets a pair count of 32767, or 131068 bytes of pairs. The entry offset plus
    // 2 still points inside TPAG, but not at the start of an entry.
    struct Case {
        const char* name;
        uint32_t at;
        uint32_t value;
        const char* field;
        const char* problem;
    } cases[] = {
        {"EntryBetweenEntries", record + 28, FileView{sound}.U32(record + 28) + 2, "texture-page entry", "is not an entry of TPAG"},
        {"GlyphPastTheFile", record + 56, uint32_t(sound.size()) - 4, "glyph 1", "does not fit"},
        {"GlyphsOutOfOrder", second, 0x00020041, "character", "does not follow"},
        {"KerningPastTheFile", second + 12, 0x7FFF0000, "kerning pairs", ""},
        {"CountPastTheChunk", record + 48, 0x10000000, "glyph count", "larger than the chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileView damaged{sound};
        damaged.Put(c.at, c.value);
        std::optional<DataFileFault> fault = ValidateDataFile(damaged.image);
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->field, c.field) << fault->Message();
        EXPECT_NE(fault->problem.find(c.problem), std::string::npos) << fault->Message();
    }
}

TEST(FontRasteriser, GlyphsKeepTheirGapsAndTheirMetrics)
{
    RasterisedFont made = RasteriseFont({.path = DejaVuSans, .name = "fnt", .displayName = "DejaVu Sans", .size = 12, .firstChar = 32, .lastChar = 126});
    ASSERT_EQ(made.font.glyphs.size(), 95u);
    EXPECT_EQ(made.page.width, 256);
    EXPECT_EQ(made.entry.sourceHeight, made.page.height);
    for (size_t i = 0; i < made.font.glyphs.size(); ++i) {
        const Glyph& a = made.font.glyphs[i];
        EXPECT_GE(a.x, 2);
        EXPECT_GE(a.y, 2);
        EXPECT_LE(a.x + a.w + 2, made.page.width);
        EXPECT_LE(a.y + a.h + 2, made.page.height);
        for (size_t j = i + 1; j < made.font.glyphs.size(); ++j) {
            const Glyph& b = made.font.glyphs[j];
            // Two glyphs need two free pixels between them along at least one axis. In the
            // hand-made font above, x 2 and width 7 give 2 + 7 + 2 = 11, just enough for a
            // neighbour at x 11.
            bool apart = a.x + a.w + 2 <= b.x || b.x + b.w + 2 <= a.x || a.y + a.h + 2 <= b.y || b.y + b.h + 2 <= a.y;
            EXPECT_TRUE(apart) << a.character << " and " << b.character;
        }
    }
    const Glyph& space = made.font.glyphs[0];
    EXPECT_EQ(space.character, 32);
    EXPECT_GT(space.shift, 0);
}

TEST(FontRasteriser, KerningPairsSitOnTheGlyphDrawnSecond)
{
    RasterisedFont sans = RasteriseFont({.path = DejaVuSans, .size = 24, .firstChar = 65, .lastChar = 90});
    // Indexing by c - 'A' relies on firstChar being 65 and on the glyphs having no gaps. The
    // lambda returns a copy, which the range-for below keeps alive by binding to its kerning
    // member.
    auto glyph = [&](char c) { return sans.font.glyphs[size_t(c - 'A')]; };
    // "AV" is kerned in the face; the pair lives on V and names A.
    bool onV = false;
    for (const KerningPair& pair : glyph('V').kerning) onV = onV || (pair.other == 'A' && pair.amount < 0);
    EXPECT_TRUE(onV);
    for (const Glyph& g : sans.font.glyphs) {
        for (const KerningPair& pair : g.kerning) {
            // A pair may name only characters within the requested range, although the face also
            // kerns others.
            EXPECT_GE(pair.other, 65);
            EXPECT_LE(pair.other, 90);
        }
    }

    RasterisedFont mono = RasteriseFont({.path = DejaVuSansMono, .size = 24, .firstChar = 32, .lastChar = 126});
    for (const Glyph& g : mono.font.glyphs) EXPECT_TRUE(g.kerning.empty()) << g.character;
}

TEST(FontRasteriser, AMadeFontWritesAFileTheValidatorAccepts)
{
    Game game = MinimalGame();
    AddRasterisedFont(game, RasteriseFont({.path = DejaVuSans, .name = "fnt_dialogue", .displayName = "DejaVu Sans", .size = 10.5f}));
    EXPECT_FALSE(ValidateDataFile(WriteDataFile(game)));
    // A face that cannot be opened gives std::runtime_error, whereas the writer refuses a bad
    // description with std::invalid_argument.
    EXPECT_THROW(RasteriseFont({.path = "/nonexistent.ttf"}), std::runtime_error);
}
