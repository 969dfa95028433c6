// Splitting texts into lines, measuring them and the text state, with a font made in memory whose
// glyphs all advance one pixel ('W' twenty) and whose lines are 20 high.
#include "draw/text/font_table.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_layout.h"
#include "gfx/state/draw_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The caller owns the returned font until it hands it to Font_Append; tests that keep it out of
// the table delete it themselves. With no argument the scale is 1, so a line's width is its number
// of characters, with 20 for each 'W', and expected widths can be counted by hand.
CFontVL* NarrowFont(float scaleX = 1.0f)
{
    auto* font = new CFontVL();
    // Characters 32 to 126 go in without gaps and in order, so the glyph of a character sits at
    // index character - 32. MeasuringWithoutAWidthMatchesTheSplitLines changes single glyphs
    // through that index, so the order must stay.
    for (uint32_t c = 32; c < 127; ++c) {
        font->glyphs.push_back({.character = uint16_t(c), .w = 1, .h = 20, .shift = int16_t(c == 'W' ? 20 : 1), .kerning = {}});
    }
    font->scaleX = scaleX;
    // This comes after the loop, because the height is measured from the glyphs and there must be
    // some to measure.
    font->MeasureLineHeight();
    font->valid = true;
    return font;
}

// Copies each line into a string of its own, so a failed comparison can print it and nothing
// points into the list afterwards. The cast works because a line is a zero-terminated run of
// 32-bit characters, the same size as char32_t.
std::vector<std::u32string> Lines(const TStringList& list)
{
    std::vector<std::u32string> lines;
    for (const TextLine& line : list.lines) lines.emplace_back(reinterpret_cast<const char32_t*>(line.text));
    return lines;
}

class TextLayout : public testing::Test {
protected:
    // The font table and the text state are global. Resetting the table lets the next test count
    // on its first font getting index 0, and shutting the text state down drops the font and
    // alignment this test chose.
    void TearDown() override
    {
        Font_InitTable();
        GR_Text_Shutdown();
    }
};

TEST_F(TextLayout, SplitsAtBreaksAndWrapsAtWords)
{
    // These two fonts are passed straight to the split and never enter the font table, so the test
    // deletes them at the end.
    CFontVL* narrow = NarrowFont();
    CFontVL* wide = NarrowFont(2.0f);
    struct Case {
        const char* name;
        const char* text;
        // The width to wrap at, in unscaled pixels; -1 turns wrapping off, so only line breaks
        // split. With 7, "hello world" reaches 7 at the 'w' and 8 at the 'o', so the split goes
        // back to the space and leaves two lines of 5. At scale 2 "hello" alone would measure 10,
        // yet the lines stay the same, because wrapping adds up the advances before scaling.
        int32_t width;
        const CFontVL* font;
        // The expected lines in order. An empty list means no line at all, which differs from one
        // empty line: "a\n\nb" has an empty line in the middle, while "Wa b" at width 10 gives
        // nothing, since its first glyph already takes 20.
        std::vector<std::u32string> lines;
    } cases[] = {
        {"CrLfIsOneBreak", "a\r\nb", -1, narrow, {U"a", U"b"}},
        {"LfCrIsOneBreak", "a\n\rb", -1, narrow, {U"a", U"b"}},
        {"LfLfMakesAnEmptyLine", "a\n\nb", -1, narrow, {U"a", U"", U"b"}},
        {"TrailingBreakAddsNoLine", "a\n", -1, narrow, {U"a"}},
        {"EmptyTextHasNoLines", "", -1, narrow, {}},
        {"WrapsBeforeTheWord", "hello world", 7, narrow, {U"hello", U"world"}},
        {"ScaledFontWrapsOnUnscaledAdvances", "hello world", 7, wide, {U"hello", U"world"}},
        {"AWordWiderThanTheWidthStaysWhole", "abcdefghij", 3, narrow, {U"abcdefghij"}},
        {"AFirstGlyphWiderThanTheWidthEndsTheSplit", "Wa b", 10, narrow, {}},
        {"WrappedBreaksStillBreak", "ab\r\ncd", 10, narrow, {U"ab", U"cd"}},
        {"TrailingSpacesEndAtTheText", "ab   ", 10, narrow, {U"ab"}},
        {"ADecodedZeroIsAReplacement", "a\x80\x80", -1, narrow, {U"a\uFFFD"}},
        {"WithoutAFontEveryLineFits", "ab cd\nef", 10, nullptr, {U"ab cd", U"ef"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        GR_Text_SplitLines(c.text, c.width, list, c.font);
        EXPECT_EQ(Lines(list), c.lines);
    }
    delete narrow;
    delete wide;
}

TEST_F(TextLayout, HostileUtf8NeverReadsOrWritesPastTheText)
{
    CFontVL* font = NarrowFont();
    // The texts break UTF-8 in different ways: continuation bytes with no lead, a four-byte lead
    // right before the terminator, a three-byte character cut after two, bytes that never occur in
    // UTF-8, and the two-byte form of zero. A decoder that trusts the lead byte's length would
    // step over the terminator.
    for (const char* text : {"\xBF\xBF\xBF\xBF\xBF\xBF", "\xF4", "a\xE2\x82", "\xFF\xFE\x80\x80\n\x80", "\xC0\x80 \xC0\x80"}) {
        for (int32_t width : {-1, 0, 2}) {
            TStringList list;
            GR_Text_SplitLines(text, width, list, font);
            // Each line must find its terminating zero within the size of the list's own text, so
            // a longer length means a terminator was lost or overwritten.
            for (const TextLine& line : list.lines) EXPECT_LE(UTF32_Length(line.text), list.text.size());
        }
    }
    delete font;
}

TEST_F(TextLayout, MeasuresTheLaidOutText)
{
    // Measuring takes no font argument and uses the current one, so the font has to be in the
    // table and selected by its index first.
    GR_Text_SetFont(Font_Append(NarrowFont()));
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    EXPECT_EQ(GR_Text_Height("a\nb\nc", -1, -1), 60);
    // The second argument is the distance between line tops, with -1 for the font's own 20. The
    // last line still adds its real height: 25 + 25 + 20 = 70.
    EXPECT_EQ(GR_Text_Height("a\nb\nc", 25, -1), 70);
    EXPECT_EQ(GR_Text_Width("abc\nabcdefg\nW", -1, -1), 20);
    // Here the third argument wraps at 7, so the widest of the lines "hello" and "world" is 5;
    // unwrapped it would be 11.
    EXPECT_EQ(GR_Text_Width("hello world", 0, 7), 5);
}

// The widest line as the split at breaks gives the lines and TextWidth measures them.
int32_t WidestSplitLine(const char* text, const CFontVL& font)
{
    TStringList list;
    GR_Text_SplitLines(text, -1, list, &font);
    // Starting at zero gives an empty text the width 0 and keeps a line whose pen ends left of its
    // start from counting as negative. With '-' moving back 5, "--a" sums to -9 and the result
    // stays 0.
    int32_t widest = 0;
    for (const TextLine& line : list.lines) widest = std::max(widest, font.TextWidth(line.text, 0));
    return widest;
}

TEST_F(TextLayout, MeasuringWithoutAWidthMatchesTheSplitLines)
{
    // A glyph for U+25AF stands in for missing characters and U+FFFD has its own; 'W' is wide
    // enough that 600 of them pass 2^24, where float sums start to round, and '-' moves the pen back.
    CFontVL* withFallback = NarrowFont();
    withFallback->glyphs.push_back({.character = uint16_t(kFallbackCharacter), .shift = 3, .kerning = {}});
    withFallback->glyphs.push_back({.character = uint16_t(0xFFFD), .shift = 7, .kerning = {}});
    // 600 times 32767 is 19,660,200, above 2^24 = 16,777,216. From there on a float cannot hold
    // every whole number, so both ways of measuring must round at the same steps to agree.
    withFallback->glyphs['W' - 32].shift = 32767;
    withFallback->glyphs['-' - 32].shift = -5;
    const CFontVL* fonts[] = {NarrowFont(), NarrowFont(1.9f), NarrowFont(0.3f), withFallback};
    const std::string farPast(600, 'W');
    // One literal is written in two pieces, "a\x80\x80" "b", because b is a hex digit and would
    // otherwise be read as part of the escape before it.
    const std::string texts[] = {"", "a", "hello world", "abc\nabcdefg\nW", "ab\r\ncde", "abcd\n\rx", "a\n\nbcd\n",
        "\n", "\r", "a#bc", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "x\xC3\nyz", "a\x80\x80" "b", "ab\xF4",
        "--a", "a-\nb", farPast, farPast + "a\nb", "W" + farPast + "aa"};
    for (const CFontVL* font : fonts) {
        // The table takes a pointer to a mutable font. Casting const away is allowed here because
        // the fonts were created non-const and only the array holds them as const. They now belong
        // to the table, so the test does not delete them.
        GR_Text_SetFont(Font_Append(const_cast<CFontVL*>(font)));
        for (const std::string& text : texts) {
            SCOPED_TRACE(testing::Message() << "scale " << font->scaleX << ", text \"" << text.substr(0, 20) << "\"");
            // The left side measures the text directly through the current font, the right side
            // splits it first and measures line by line; both must treat breaks, damaged bytes and
            // missing characters alike.
            EXPECT_EQ(GR_Text_Width(text.c_str(), -1, -1), WidestSplitLine(text.c_str(), *font));
        }
    }
}

TEST_F(TextLayout, WidthsTruncateBeforeEachSpacing)
{
    CFontVL font;
    font.glyphs = {{.character = 'a', .shift = 4, .kerning = {}}};
    font.scaleX = 1.9f;
    const uint32_t text[] = {'a', 'a', 0};
    // One 'a' is 4 * 1.9 = 7.6 wide. The running width is cut to a whole number after each glyph:
    // 7.6 becomes 7, then 7 + 7.6 = 14.6 becomes 14. Adding first and cutting once would turn 15.2
    // into 15.
    EXPECT_EQ(font.TextWidth(text, 0), 14);
    // The spacing goes in after the cut: 7 + 1 + 7.6 = 15.6 becomes 15, with no spacing counted
    // after the last glyph.
    EXPECT_EQ(font.TextWidth(text, 1.0f), 15);
    // The spaced variant keeps fractions and counts the spacing after its single character too,
    // hence 9.6 and a float comparison.
    EXPECT_FLOAT_EQ(font.TextWidthSpaced(text, 1, 2.0f), 7.6f + 2.0f);
    EXPECT_EQ(font.TextWidth(nullptr, 0), 0);
}

TEST_F(TextLayout, TheTextStateKeepsOnlyWhatItKnows)
{
    const int32_t index = Font_Append(NarrowFont());
    // The table holds a single font, so 999 names none, and the state reads as having no font
    // instead of keeping the bad index.
    GR_Text_SetFont(999);
    EXPECT_EQ(GR_Text_GetFont(), -1);
    GR_Text_SetFont(index);
    EXPECT_EQ(GR_Text_GetFont(), index);
    GR_Text_SetHalign(5);
    EXPECT_EQ(GR_Text_GetHalign(), 0);
    GR_Text_SetValign(2);
    EXPECT_EQ(GR_Text_GetValign(), 2);
    GR_Text_Reset();
    EXPECT_EQ(GR_Text_GetFont(), -1);
    EXPECT_EQ(GR_Text_GetValign(), 0);
}

TEST_F(TextLayout, TheFontTableAppendsDeletesAndFindsByExactName)
{
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Font_Append(NarrowFont()), i);
    EXPECT_TRUE(Font_Delete(2));
    EXPECT_FALSE(Font_Delete(2));
    EXPECT_EQ(Font_Get(2), nullptr);
    EXPECT_STREQ(Font_GetName(2), "<undefined>");
    // A deleted slot is not used again: with 2 empty the next font still gets 4. An index held by
    // a script therefore never comes to mean another font through a later append.
    EXPECT_EQ(Font_Append(NarrowFont()), 4);
    EXPECT_STREQ(Font_GetName(4), "__newfont4");
    EXPECT_EQ(Font_FindByName("__newfont4"), 4);
    EXPECT_EQ(Font_FindByName("__NEWFONT4"), -1);
    EXPECT_EQ(Font_FindByName("__newfont2"), -1);
    // A font with no glyphs whose valid flag was not set is refused with -1 and takes no slot.
    EXPECT_EQ(Font_Append(new CFontVL()), -1);
    // The count covers slots and not living fonts: 0 to 4 make five, though slot 2 is empty.
    EXPECT_EQ(Font_Count(), 5);
}

// A laid-out block's nodes: text, offset, width, justification spacing, word count, paragraph end.
struct BlockNode {
    std::u32string text;
    float x, y, width, spaceExtra;
    int32_t wordCount;
    bool lastLine;

    // Floats are compared exactly. That works because the advances, spacings and boxes in the
    // cases give whole pixel positions.
    bool operator==(const BlockNode&) const = default;
};

// The test library finds this by argument-dependent lookup, so it must stay in the same namespace
// as BlockNode; without it a failed comparison would print raw bytes.
void PrintTo(const BlockNode& n, std::ostream* os)
{
    *os << "{" << n.text.size() << " chars, x " << n.x << ", y " << n.y << ", w " << n.width << ", extra " << n.spaceExtra
        << ", words " << n.wordCount << ", last " << n.lastLine << "}";
}

TEST_F(TextLayout, BlocksLayOutParagraphsWrapSpaceAndAlign)
{
    GR_Text_SetFont(Font_Append(NarrowFont()));
    constexpr int32_t kJustify = 3;
    struct Case {
        const char* name;
        const char* text;
        int32_t box[2];
        // The low byte holds the horizontal alignment and the next byte the vertical one, so 1 <<
        // 8 is middle and 2 << 8 is bottom. In a box 100 high a 20 high line then starts at 40 or
        // 80.
        int32_t alignment;
        bool wrap;
        // Without wrap only the line spacing separates lines: the second starts at 20 + 2 = 22.
        // With wrap the paragraph spacing joins it: 20 + 2 + 10 = 32.
        float spacing[3];  // character, line, paragraph
        std::vector<BlockNode> nodes;
        // The height leaves out the spacing after the last line, so a wrapped empty text comes to
        // 0 - 2 - 10 = -12. Justifying does not change the width of a node: a 14 wide line in a
        // box of 100 keeps 14 and spreads the missing 86 over its two gaps, 43 each.
        float width, height;
    } cases[] = {
        {"ADoubleBreakIsOneParagraphBreak", "a\r\n\r\nb", {100, 100}, 0, false, {0, 2, 10},
            {{U"a", 0, 0, 1, 0, 0, false}, {U"b", 0, 22, 1, 0, 0, true}}, 1, 42},
        {"ALeadingBreakMakesAnEmptyParagraph", "\nab\n", {100, 100}, 0, false, {0, 0, 0},
            {{U"", 0, 0, 0, 0, 0, false}, {U"ab", 0, 20, 2, 0, 0, true}}, 2, 40},
        {"EmptyTextHasNoNodes", "", {100, 100}, 0, true, {0, 2, 10}, {}, 0, -12},
        {"ALastLineIsNotJustified", "aaaa bbbb cccc", {100, 100}, kJustify, true, {0, 0, 0},
            {{U"aaaa bbbb cccc", 0, 0, 14, 0, 3, true}}, 14, 20},
        {"AWrappedLineIsJustifiedToTheBox", "aaaa bbbb cccc WWWWW", {100, 100}, kJustify, true, {0, 0, 0},
            {{U"aaaa bbbb cccc", 0, 0, 14, 43, 3, false}, {U"WWWWW", 0, 20, 100, 0, 1, true}}, 100, 40},
        {"AWordWiderThanTheBoxStandsAlone", "ab WWWWWWW cd", {100, 100}, 0, true, {0, 0, 0},
            {{U"ab", 0, 0, 2, 0, 1, false}, {U"WWWWWWW", 0, 20, 140, 0, 1, false}, {U"cd", 0, 40, 2, 0, 1, true}}, 140, 60},
        {"AFirstWordWiderThanTheBoxStandsAlone", "WWWWWWW ab", {100, 100}, 0, true, {0, 0, 0},
            {{U"WWWWWWW", 0, 0, 140, 0, 1, false}, {U"ab", 0, 20, 2, 0, 1, true}}, 140, 40},
        {"ALastWideWordEndsTheParagraph", "WWWWWWW ", {100, 100}, 0, true, {0, 0, 0},
            {{U"WWWWWWW", 0, 0, 140, 0, 1, true}}, 140, 20},
        {"SpacesBetweenWordsBecomeOne", "  a   b    c  ", {100, 100}, 0, true, {0, 0, 0},
            {{U"a b c", 0, 0, 5, 0, 3, true}}, 5, 20},
        {"ASpaceOnlyParagraphMakesNoNodeButTakesItsPlace", "   \nab", {100, 100}, 0, true, {0, 2, 10},
            {{U"ab", 0, 32, 2, 0, 1, true}}, 2, 52},
        {"WrappedParagraphsAreSpacedApart", "ab\ncd", {100, 100}, 0, true, {0, 2, 10},
            {{U"ab", 0, 0, 2, 0, 1, true}, {U"cd", 0, 32, 2, 0, 1, true}}, 2, 52},
        {"CharacterSpacingWidensLinesAndGaps", "ab cd WW", {30, 100}, 0, true, {1, 0, 0},
            {{U"ab cd", 0, 0, 10, 0, 2, false}, {U"WW", 0, 20, 41, 0, 1, true}}, 41, 40},
        {"VerticalAlignmentIsIgnoredWithoutWrap", "ab", {100, 100}, 2 << 8, false, {0, 0, 0},
            {{U"ab", 0, 0, 2, 0, 0, true}}, 2, 20},
        {"BottomAlignmentMovesTheBlockDown", "ab", {100, 100}, 2 << 8, true, {0, 0, 0},
            {{U"ab", 0, 80, 2, 0, 1, true}}, 2, 20},
        {"MiddleAlignmentCentresTheBlock", "ab", {100, 100}, 1 << 8, true, {0, 0, 0},
            {{U"ab", 0, 40, 2, 0, 1, true}}, 2, 20},
        {"WithoutWrapLinesCentreOnTheWidest", "ab\nabcd", {100, 100}, 1, false, {0, 0, 0},
            {{U"ab", 1, 0, 2, 0, 0, false}, {U"abcd", 0, 20, 4, 0, 0, true}}, 4, 40},
        {"WithWrapLinesAlignRightInTheBox", "ab", {100, 100}, 2, true, {0, 0, 0},
            {{U"ab", 98, 0, 2, 0, 1, true}}, 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        // Both start at -1, a value no case expects, so an output that is not written fails the
        // comparison.
        float width = -1, height = -1;
        GR_Text_LayoutBlock(c.text, list, c.box[0], c.box[1], c.alignment, c.wrap, c.spacing[0], c.spacing[1], c.spacing[2],
            &width, &height);
        std::vector<BlockNode> nodes;
        for (const TextLine& l : list.lines) {
            nodes.push_back({reinterpret_cast<const char32_t*>(l.text), l.x, l.y, l.width, l.spaceExtra, l.wordCount, l.lastLine});
        }
        EXPECT_EQ(nodes, c.nodes);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(TextLayout, ABlockWithoutTextOrOutputsLaysOutNothing)
{
    GR_Text_SetFont(Font_Append(NarrowFont()));
    TStringList list;
    GR_Text_LayoutBlock("ab", list, 100, 100, 0, true, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(list.Count(), 1);
    float width = -1, height = -1;
    // The list still holds the line from the call before, so this also checks that a null text
    // empties it and sets both outputs to 0.
    GR_Text_LayoutBlock(nullptr, list, 100, 100, 0, true, 0, 0, 0, &width, &height);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

// A paragraph of many space runs is compacted in one pass: its words and their order survive.
TEST_F(TextLayout, ALongParagraphOfSpaceRunsKeepsEveryWord)
{
    GR_Text_SetFont(Font_Append(NarrowFont()));
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "ab   ";
    TStringList list;
    float width = 0;
    // Ten words and nine single spaces take 20 + 9 = 29, exactly the box; an eleventh word would
    // need 32. So 20000 words make 2000 equal lines.
    GR_Text_LayoutBlock(text.c_str(), list, 29, 100, 0, true, 0, 0, 0, &width, nullptr);
    ASSERT_EQ(list.Count(), 2000);
    for (const TextLine& line : list.lines) {
        EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(line.text)), U"ab ab ab ab ab ab ab ab ab ab");
    }
    EXPECT_EQ(width, 29);
}

}  // namespace
