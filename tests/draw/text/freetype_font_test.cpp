// Fonts read from font files through FreeType, on the recording device: the file lookup and its
// refusals, the glyph table and kerning built from DejaVu, the glyph cache's page rule, cells,
// reuse and distance-field switch, and the refusal of a cell larger than its page or of no size.
#include "draw/text/font_table.h"
#include "draw/text/font_texture_page.h"
#include "draw/text/freetype_font.h"
#include "draw/text/glyph_cache.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/support/graphics_test_support.h"

#include "datafile/font_rasteriser.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <set>
#include <vector>

namespace {

// Loads real DejaVu files through Font_AddFromFile and checks the font that comes back along with
// what the load printed. The glyph table is filled at load, while the pictures are rendered on
// demand: GetGlyph puts a glyph into a cell of the cache page, and a glyph without a cell has x
// -1. Several tests read font->glyphs directly, because a lookup would itself change the cache
// they examine. The page size is a global read when a font is made, so a test that needs a small
// page sets it before calling Add.
class FreeTypeFont : public RecordingGraphics {
protected:
    void TearDown() override
    {
        // The page size goes back to 1024 because two tests shrink it, and the tests after them
        // would otherwise build their caches on the small page.
        VertexBuilder_EndFrame();
        Font_Shutdown();
        FontTexturePageSize = 1024;
        RecordingGraphics::TearDown();
    }

    // The font added and what the console said.
    std::pair<CFontVL*, std::string> Add(const char* file, float size, int32_t first = 32, int32_t last = 127)
    {
        // The capture spans just the load. The braces below evaluate left to right, so the font is
        // fetched before the captured text is taken; a refused load gives a null font here.
        testing::internal::CaptureStdout();
        const int32_t index = Font_AddFromFile(file, size, false, false, first, last);
        return {Font_Get(index), testing::internal::GetCapturedStdout()};
    }
};

// A pair is stored with its second glyph, so this finds the glyph of character and asks it for the
// pair with previous. It scans the table instead of calling GetGlyph, which would render the
// glyph. The result is null when the glyph or the pair is missing.
const FontKerning* PairOf(const CFontVL& font, uint32_t previous, uint32_t character)
{
    for (const FontGlyph& glyph : font.glyphs) {
        if (glyph.character == character) return CFontVL::FindKerning(previous, glyph);
    }
    return nullptr;
}

TEST(GlyphCachePage, HalvesWhileThePageHoldsFourTimesTheGlyphs)
{
    // With 24 x 34 cells a 1024 page has room for 42 x 30 = 1260, more than four times 201 (804),
    // so it halves; a 512 page has room for 21 x 15 = 315, so the halving stops there.
    EXPECT_EQ(GlyphCachePageSize(4096, 24, 34, 201), 512);
    // Requests of 16 and 64 give the same page, and requests past 16384 end at 16384. The last
    // count is so large that four times it still fits 64 bits but not 32.
    EXPECT_EQ(GlyphCachePageSize(16, 24, 34, 1), GlyphCachePageSize(64, 24, 34, 1));
    EXPECT_EQ(GlyphCachePageSize(1 << 30, 24, 34, 1000000), 16384);
    EXPECT_EQ(GlyphCachePageSize(INT32_MAX, 1, 1, INT64_MAX / 8), 16384);
}

TEST_F(FreeTypeFont, FindsSystemFontsByBareNameOnly)
{
    // The extension may be left out, but a name with a directory in it is refused even where the
    // file name itself is one that loads. The message repeats the name as it was given.
    struct Case {
        const char* file;
        bool found;
    } cases[] = {{"DejaVuSans.ttf", true}, {"DejaVuSans", true}, {"dejavu/DejaVuSans.ttf", false},
        {"../DejaVuSans.ttf", false}, {"NoSuchFont", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto [font, printed] = Add(c.file, 12);
        EXPECT_EQ(font != nullptr, c.found);
        if (!c.found) {
            EXPECT_NE(printed.find(std::string("FreeType :: unable to find font file ") + c.file), std::string::npos) << printed;
        }
    }
}

TEST_F(FreeTypeFont, SizesFixedPointCannotHoldAreRefused)
{
    // FreeType takes sizes in 64ths held in an integer, which cannot hold infinity or 1e30. NAN
    // needs a case of its own because every ordered comparison with it is false, so a plain test
    // for size <= 0 would let it pass.
    for (float size : {0.0f, -3.0f, NAN, INFINITY, 1e30f}) {
        SCOPED_TRACE(size);
        auto [font, printed] = Add("DejaVuSans.ttf", size);
        EXPECT_EQ(font, nullptr);
        EXPECT_NE(printed.find("Unable to set font pixel size"), std::string::npos) << printed;
    }
}

TEST_F(FreeTypeFont, TheRangeIsClampedAndKerningStaysInsideIt)
{
    // The range -5 to 1000 becomes 0 to 255. The glyph table is not cut to it: it holds more than
    // 5000 glyphs, so the range bounds the kerning pairs and not the characters.
    auto [wide, unused] = Add("DejaVuSans.ttf", 12, -5, 1000);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->firstChar, 0u);
    EXPECT_EQ(wide->lastChar, 255);
    EXPECT_EQ(wide->quadPadding, 0.0f);
    EXPECT_TRUE(wide->IsFreeType());
    EXPECT_GT(wide->GlyphCount(), 5000);

    auto [capitals, printed] = Add("DejaVuSans.ttf", 24, 65, 90);
    ASSERT_NE(capitals, nullptr);
    int32_t pairs = 0;
    for (const FontGlyph& glyph : capitals->glyphs) {
        for (const FontKerning& pair : glyph.kerning) {
            ++pairs;
            EXPECT_TRUE(glyph.character >= 65 && glyph.character <= 90) << glyph.character;
            EXPECT_TRUE(pair.other >= 65 && pair.other <= 90) << pair.other;
        }
    }
    // Without this the loop above would also pass on a font that had no pairs at all.
    EXPECT_GT(pairs, 0);

    auto [mono, monoPrinted] = Add("DejaVuSansMono.ttf", 24, 0, 255);
    ASSERT_NE(mono, nullptr);
    for (const FontGlyph& glyph : mono->glyphs) EXPECT_TRUE(glyph.kerning.empty()) << glyph.character;
}

TEST_F(FreeTypeFont, AVMovesThePenAsInAFontTheBuilderMade)
{
    auto [font, printed] = Add("DejaVuSans.ttf", 24, 65, 90);
    ASSERT_NE(font, nullptr);
    datafile::RasterisedFont made = datafile::RasteriseFont({.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        .size = 24, .firstChar = 65, .lastChar = 90});
    const FontKerning* runtime = PairOf(*font, 'A', 'V');
    ASSERT_NE(runtime, nullptr);
    // Stays 0 if the rasteriser made no A, V pair. The check below that the runtime amount is
    // negative then keeps the comparison from passing as 0 against 0.
    int16_t built = 0;
    for (const datafile::Glyph& glyph : made.font.glyphs) {
        for (const datafile::KerningPair& pair : glyph.kerning) {
            if (glyph.character == 'V' && pair.other == 'A') built = pair.amount;
        }
    }
    EXPECT_EQ(runtime->amount, built);
    EXPECT_LT(runtime->amount, 0);
    EXPECT_EQ(font->GlyphAdvance('A'), made.font.glyphs[0].shift);
}

TEST_F(FreeTypeFont, MoreGlyphsThanCellsReuseTheOldestCells)
{
    // A 64 page has fewer than 26 cells at this size, so the letters a to z cannot all stay cached
    // and the later ones must take over cells already in use.
    FontTexturePageSize = 64;
    auto [font, printed] = Add("DejaVuSans.ttf", 12, 32, 127);
    ASSERT_NE(font, nullptr) << printed;
    const int32_t cells = font->glyphCache->CellCount();
    ASSERT_GT(cells, 0);
    ASSERT_LT(cells, 26);
    ++DebugOverlayFrame;
    std::set<std::pair<int16_t, int16_t>> places;
    for (uint32_t c = 'a'; c <= 'z'; ++c) {
        const FontGlyph* glyph = font->GetGlyph(c);
        ASSERT_NE(glyph, nullptr);
        EXPECT_GE(glyph->x, 0);
        places.insert({glyph->x, glyph->y});
    }
    EXPECT_LE(int32_t(places.size()), cells);
    // The cells kept the last glyphs; the first ones left the cache.
    EXPECT_EQ(font->GetGlyph('z')->character, 'z');
    int32_t cached = 0;
    // Counting x >= 0 shows that a glyph whose cell was taken is marked uncached again; otherwise
    // the count would exceed the number of cells.
    for (const FontGlyph& glyph : font->glyphs) cached += glyph.x >= 0 ? 1 : 0;
    EXPECT_EQ(cached, cells);
}

TEST_F(FreeTypeFont, DistanceFieldsRebuildOnceWithLargerCells)
{
    auto [font, printed] = Add("DejaVuSans.ttf", 12);
    ASSERT_NE(font, nullptr);
    const int32_t width = font->glyphCache->CellWidth(), height = font->glyphCache->CellHeight();
    ASSERT_NE(font->GetGlyph('A')->x, -1);
    // The switch changes the cell size, so each place handed out before it is void and all glyphs
    // return to x -1 until they are looked up again.
    font->EnableSdf(true);
    EXPECT_TRUE(font->SdfEnabled());
    EXPECT_EQ(font->glyphs[1].x, -1);
    for (const FontGlyph& glyph : font->glyphs) ASSERT_EQ(glyph.x, -1);
    EXPECT_EQ(font->glyphCache->CellWidth(), width + 16);
    EXPECT_EQ(font->glyphCache->CellHeight(), height + 16);
    font->GetGlyph('A');
    font->EnableSdf(true);  // no change, no rebuild: the cached glyph stays
    EXPECT_NE(font->GetGlyph('A')->x, -1);
}

// Measuring looks a font file's glyphs up as drawing does, so each one measured is rendered into
// the cache.
TEST_F(FreeTypeFont, MeasuringATextCachesItsGlyphs)
{
    auto [font, printed] = Add("DejaVuSans.ttf", 12);
    ASSERT_NE(font, nullptr) << printed;
    // Where each glyph of the text lies in the cache, read without a lookup.
    auto places = [font] {
        std::vector<int16_t> xs;
        for (uint32_t c : {'V', 'y', 'q', 'z'}) {
            for (const FontGlyph& glyph : font->glyphs) {
                if (glyph.character == c) xs.push_back(glyph.x);
            }
        }
        return xs;
    };
    ASSERT_EQ(places(), std::vector<int16_t>(4, -1));
    const char* text = "Vy\nqz";
    const char* at = text;
    const int32_t first = font->LineWidthUtf8(&at);
    // The pointer moves past the newline, three bytes into the text, ready for the next line; on
    // the last line it stops at the terminator.
    EXPECT_EQ(at, text + 3);
    const int32_t second = font->LineWidthUtf8(&at);
    EXPECT_EQ(*at, 0);
    // Checked before GlyphAdvance is called below, so that only the measuring can have filled
    // these cells.
    for (int16_t x : places()) EXPECT_GE(x, 0);
    EXPECT_EQ(first, font->GlyphAdvance('V') + font->GlyphAdvance('y'));
    EXPECT_EQ(second, font->GlyphAdvance('q') + font->GlyphAdvance('z'));
}

TEST_F(FreeTypeFont, ACellLargerThanItsPageMakesNoFont)
{
    // The page must be set before the load, since the cell is compared with it while the font is
    // being made; the font is then given up, not returned without a cache.
    FontTexturePageSize = 128;
    auto [font, printed] = Add("DejaVuSans.ttf", 60);
    EXPECT_EQ(font, nullptr);
    EXPECT_NE(printed.find("does not fit a 128 page"), std::string::npos) << printed;
}

}  // namespace

namespace {

// The size metrics of a damaged file can be zero or negative; the cache then makes no cells
// instead of laying them out without end.
TEST_F(FreeTypeFont, CellsOfNoSizeMakeNoCache)
{
    auto [font, printed] = Add("DejaVuSans.ttf", 12);
    ASSERT_NE(font, nullptr) << printed;
    // A reference into the live face, so Rebuild sees the values written here. They are in 64ths
    // of a pixel: -9 * 64 is an advance of -9 pixels.
    FT_Size_Metrics& metrics = font->glyphCache->Face()->size->metrics;
    const FT_Size_Metrics sound = metrics;
    struct Case {
        FT_Pos maxAdvance;
        FT_Pos height;
    } cases[] = {{-9 * 64, sound.height}, {sound.max_advance, 0}, {sound.max_advance, -20 * 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxAdvance);
        SCOPED_TRACE(c.height);
        metrics.max_advance = c.maxAdvance;
        metrics.height = c.height;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(font->glyphCache->Rebuild(font->glyphs, font->cacheSlots));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("does not fit"), std::string::npos);
        EXPECT_EQ(font->glyphCache->CellCount(), 0);
    }
    // The face outlives the loop, so its own metrics are put back before the fixture shuts the
    // fonts down.
    metrics = sound;
}

}  // namespace
