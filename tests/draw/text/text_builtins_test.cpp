// The text builtins as scripts call them: the text state they keep, the measures they answer and
// the refusals of the font switches.
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_function_table.h"
#include "core/objects/struct_value.h"
#include "core/values/value_copy.h"
#include "draw/text/font_table.h"
#include "draw/text/freetype_font.h"
#include "draw/text/text_builtins.h"
#include "draw/text/text_draw.h"
#include "script/code/function_lookup.h"

#include "error_capture.h"
#include "draw/registered_builtin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Calls the text builtins through the function table, as a script would, and checks both their
// answers and the state they leave behind. CallText looks a builtin up by name, checks that its
// registered argument count matches the arguments given, and runs it. Fonts are put into the table
// directly or loaded from a file, and the builtins then refer to them by index. A returned struct
// or array belongs to the test, which releases it with RValueFree after its last read.
RValue CallText(const char* name, std::vector<RValue> args)
{
    // A static initialiser runs once, so the builtins are registered on the first call and not
    // again for later tests.
    static const bool registered = (Text_RegisterBuiltins(), true);
    (void)registered;
    int32_t count = 0;
    BuiltinFn function = RegisteredBuiltin(name, &count);
    EXPECT_EQ(count, int32_t(args.size())) << name;
    return CallBuiltinFunction(function, args);
}

RValue TextNum(double number) { return RValue_Real(number); }

class TextBuiltins : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The font table and the text state are global, so both are cleared for the next test.
        Font_Shutdown();
        GR_Text_Shutdown();
    }
};

TEST_F(TextBuiltins, TheTextStateKeepsKnownValuesOnly)
{
    // 5 is no known alignment and reads back as 0, and 999 names no font and reads back as -1,
    // while the known value 2 is kept. The direct setter writes the same state that the builtin
    // reads.
    CallText("draw_set_halign", {TextNum(5)});
    EXPECT_EQ(CallText("draw_get_halign", {}).real, 0.0);
    CallText("draw_set_valign", {TextNum(2)});
    EXPECT_EQ(CallText("draw_get_valign", {}).real, 2.0);
    CallText("draw_set_font", {TextNum(999)});
    EXPECT_EQ(CallText("draw_get_font", {}).real, -1.0);
    DrawSetHalignDirect(1);
    EXPECT_EQ(CallText("draw_get_halign", {}).real, 1.0);
}

TEST_F(TextBuiltins, MeasuresUseTheCurrentFont)
{
    auto* font = new CFontVL();
    font->glyphs = {{.character = 'a', .h = 12, .shift = 6, .kerning = {}}};
    font->MeasureLineHeight();
    font->valid = true;
    DrawSetFontDirect(Font_Append(font));
    // The number is turned into the text "0". The font has neither that glyph nor a fallback box,
    // so the width is 0, yet the line still has the height 12 measured from the one glyph.
    EXPECT_EQ(CallText("string_width", {TextNum(0)}).real, 0.0);  // "0" has no glyph
    EXPECT_EQ(CallText("string_height_ext", {TextNum(0), TextNum(-1), TextNum(-1)}).real, 12.0);
}

TEST_F(TextBuiltins, FontInfoListsGlyphsWithTheirKerningPairs)
{
    auto* font = new CFontVL();
    font->name = "Info";
    font->glyphs = {{.character = 'A', .x = 3, .w = 5, .shift = 6, .kerning = {}},
        {.character = 'V', .w = 5, .shift = 6, .kerning = {{'A', -1}, {'L', -2}, {'T', -3}}}};
    font->valid = true;
    const int32_t index = Font_Append(font);
    RValue info = CallText("font_get_info", {TextNum(index)});
    ASSERT_NE(Struct_FindMember(&info, "name"), nullptr);
    RValue* glyphs = Struct_FindMember(&info, "glyphs");
    ASSERT_NE(glyphs, nullptr);
    RValue* v = Struct_FindMember(glyphs, "V");
    ASSERT_NE(v, nullptr);
    RValue* kerning = Struct_FindMember(v, "kerning");
    ASSERT_NE(kerning, nullptr);
    ASSERT_EQ(kerning->kind, ValueKind_Array);
    // The pairs lie flat in the array, character then amount, so three pairs make 6 elements and
    // element 5 is the amount of the third, -3.
    EXPECT_EQ(kerning->array->length, 6);
    EXPECT_EQ(kerning->array->elements[5].real, -3.0);
    RValue* a = Struct_FindMember(glyphs, "A");
    ASSERT_NE(a, nullptr);
    // A glyph without pairs has no kerning member at all, not an empty array.
    EXPECT_EQ(Struct_FindMember(a, "kerning"), nullptr);
    EXPECT_EQ(Struct_FindMember(a, "x")->real, 3.0);
    // The member pointers above lead into this struct, so it is released only after the last of
    // them is read.
    RValueFree(&info);
    EXPECT_EQ(CallText("font_get_info", {TextNum(index + 1)}).kind, ValueKind_Undefined);
}

TEST_F(TextBuiltins, FontsFromFilesHaveWholeTextureUvsAndDistanceFields)
{
    const int32_t index = Font_AddFromFile("DejaVuSans.ttf", 12, false, false, 32, 127);
    ASSERT_GE(index, 0);
    RValue uvs = CallText("font_get_uvs", {TextNum(index), TextNum(0)});
    ASSERT_EQ(uvs.kind, ValueKind_Array);
    ASSERT_EQ(uvs.array->length, 4);
    // Elements 2 and 3 are the far edges, and 1.0 in both means the font spans its whole texture.
    EXPECT_EQ(uvs.array->elements[2].real, 1.0);
    EXPECT_EQ(uvs.array->elements[3].real, 1.0);
    RValueFree(&uvs);
    CallText("font_enable_sdf", {TextNum(index), TextNum(1)});
    EXPECT_EQ(CallText("font_get_sdf_enabled", {TextNum(index)}).real, 1.0);
    RValue cached = CallText("font_cache_glyph", {TextNum(index), TextNum('A')});
    ASSERT_NE(Struct_FindMember(&cached, "x"), nullptr);
    // An x of -1 would mark a glyph without a cell, so 0 or more shows that the call rendered it,
    // here with distance fields already on.
    EXPECT_GE(Struct_FindMember(&cached, "x")->real, 0.0);
    RValueFree(&cached);
}

TEST_F(TextBuiltins, SignedDistanceFieldsAreRefusedForFontsWithoutAFace)
{
    // A font built by hand has no FreeType face, which separates the two refusals: index 7 finds
    // no font, while this index finds one that cannot switch.
    auto* font = new CFontVL();
    font->valid = true;
    const int32_t index = Font_Append(font);
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {"font_enable_sdf", {TextNum(7), TextNum(1)}, "font_enable_sdf() - font not found"},
        {"font_enable_sdf", {TextNum(index), TextNum(1)}, "font_enable_sdf() - SDF rendering can only be enabled for freetype fonts"},
        {"font_get_sdf_enabled", {TextNum(7)}, "font_get_sdf_enabled() - font not found"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        ErrorsShown shown;
        const std::string reported = ErrorsOf([&] { CallText(c.builtin, c.args); });
        EXPECT_TRUE(ShowsError(reported, c.message)) << reported;
    }
    // Asking is no error for such a font: it answers 0, and only a missing font is reported.
    EXPECT_EQ(CallText("font_get_sdf_enabled", {TextNum(index)}).real, 0.0);
}

}  // namespace
