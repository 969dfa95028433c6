// The font builtins: fonts from a sprite's frames added, replaced and deleted with their errors,
// the getters' answers for present and missing fonts, the anti-aliasing flag, fonts from files,
// and sprites that are not bitmap sprites.
#include "asset_test_support.h"

#include "draw/text/font_table.h"
#include "draw/text/freetype_font.h"
#include "error_capture.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <filesystem>
#include <iterator>
#include <string>

namespace {

// Tests the font builtins on fonts made from a sprite's frames and from TrueType files. SetUp
// loads the game and then builds a ten-frame sprite, which most of the sprite-font calls share
// through digits. Results are judged by the returned number, by the getters and, for refusals, by
// the captured message. Since fonts and the anti-aliasing flag live outside the fixture, teardown
// puts the flag back before the base class takes the game down.
class FontBuiltins : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        LoadGame(AssetGame());
        digits = MakeSprite(10);
    }

    void TearDown() override
    {
        // The flag is global and one test switches it off; the others expect fonts to be added
        // with it on.
        FontAddAntialias = true;
        AssetBuiltinTest::TearDown();
    }

    // A bitmap sprite of `frames` 4 x 6 frames, which a font can be made of.
    static int32_t MakeSprite(int32_t frames)
    {
        const int32_t index = Sprite_CreateEmpty();
        char name[] = "spr_digits";
        // This name is what font_get_fontname later answers for a font made from the sprite.
        Sprite_SetSlot(index, new CSprite(), name);
        CSprite* sprite = Sprite_GetByIndex(index);
        sprite->width = 4;
        sprite->height = 6;
        // The three counts must agree with the length of the array allocated below.
        sprite->frameCount = sprite->ownedEntryCount = sprite->entryCount = frames;
        // Marks the entry array and the entries as the sprite's own, since they are made here with
        // new and not taken from the game's data.
        sprite->ownsEntries = true;
        sprite->entries = new TexturePageEntry*[size_t(frames)];
        for (int16_t i = 0; i < frames; ++i) sprite->entries[i] = new TexturePageEntry{0, 0, 4, 6, 0, 0, 4, 6, 4, 6, 0};
        return index;
    }

    double Of(const char* builtin, double font) { return Number(builtin, {R(font)}); }

    int32_t digits = -1;
};

TEST_F(FontBuiltins, AFontOfTenFramesMapsTheDigitsAndAMissingFontAnswersDefaults)
{
    // Ten frames starting at '0' cover '0' to '9', one character per frame.
    const double font = Number("font_add_sprite", {R(digits), R('0'), R(1), R(0)});
    ASSERT_GE(font, 0);
    EXPECT_EQ(Text("font_get_name", {R(font)}), "__newfont" + std::to_string(int(font)));
    EXPECT_EQ(Text("font_get_fontname", {R(font)}), "spr_digits");
    EXPECT_NE(Font_Get(int32_t(font))->GetGlyph('9'), nullptr);
    // In a sprite font the glyph's w holds a frame number, not a width: the frames are 4 wide, and
    // '9' gives 9, the tenth frame counted from 0.
    EXPECT_EQ(Font_Get(int32_t(font))->GetGlyph('9')->w, 9) << "the last frame";
    struct Case {
        const char* builtin;
        double present;
        double missing;
    };
    // The reported range of the ten-frame font runs from 32 to 43, starting at the space and not
    // at '0'. A missing font answers 0, or -1 for the two range getters.
    for (const Case& c : {Case{"font_exists", 1, 0}, Case{"font_get_size", 0, 0}, Case{"font_get_bold", 0, 0},
                          Case{"font_get_italic", 0, 0}, Case{"font_get_first", ' ', -1}, Case{"font_get_last", ' ' + 11, -1}}) {
        EXPECT_EQ(Of(c.builtin, font), c.present) << c.builtin;
        EXPECT_EQ(Of(c.builtin, font + 7), c.missing) << c.builtin;
    }
    // The two text getters differ for a missing font: one gives a placeholder, the other an empty
    // string.
    EXPECT_EQ(Text("font_get_name", {R(font + 7)}), "<undefined>");
    EXPECT_EQ(Text("font_get_fontname", {R(font + 7)}), "");
}

TEST_F(FontBuiltins, AddingReplacingAndDeletingReportMissingFontsAndSprites)
{
    ErrorsShown shown;
    // The text form assigns frames in the order of the string, so 'a', 'b' and 'c' take the first
    // three of the ten.
    const double font = Number("font_add_sprite_ext", {R(digits), String("abc"), R(1), R(0)});
    ASSERT_GE(font, 0);
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        const char* message;
        double result;
    };
    // Failure to add gives -1, failure to replace gives 0. The third case has a valid font and a
    // missing sprite, the fourth the reverse.
    const Case cases[] = {
        {"font_add_sprite", {R(99), R(48), R(1), R(0)}, "Trying to create font from non-existing sprite.", -1},
        {"font_add_sprite_ext", {R(99), String("a"), R(1), R(0)}, "Trying to create font from non-existing sprite.", -1},
        {"font_replace_sprite", {R(font), R(99), R(48), R(1), R(0)}, "Trying to replace font from non-existing sprite.", 0},
        {"font_replace_sprite", {R(font + 9), R(digits), R(48), R(1), R(0)}, "Trying to replace non-existing font.", 0},
    };
    for (const Case& c : cases) {
        // The builtin takes a pointer to modifiable values, so the const case is copied first.
        std::vector<RValue> args = c.args;
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        const std::string printed = ErrorsOf([&] {
            BuiltinFunctions.entries[Builtin_FindIndex(c.builtin)].function(result, nullptr, nullptr, int(args.size()),
                                                                            args.data());
        });
        EXPECT_TRUE(Mentions(printed, c.message)) << c.builtin << ": " << printed;
        EXPECT_EQ(result.real, c.result) << c.message;
    }
    // A refused replacement must leave the old font in place, glyphs included.
    EXPECT_NE(Font_Get(int32_t(font))->GetGlyph('a'), nullptr) << "the font is unchanged";

    EXPECT_EQ(Of("font_delete", font), 1);
    double again = 1;
    EXPECT_TRUE(Mentions(ErrorsOf([&] { again = Of("font_delete", font); }), "Trying to delete non-existing font."));
    EXPECT_EQ(again, 0);
    double replaced = 0;
    // A deleted font still prints the error, yet the call succeeds and returns 1, unlike font + 9
    // above, an index that no font had held. Both the message and the result are therefore
    // checked.
    EXPECT_TRUE(Mentions(ErrorsOf([&] { replaced = Number("font_replace_sprite", {R(font), R(digits), R('0'), R(1), R(0)}); }),
                         "Trying to replace non-existing font."));
    EXPECT_EQ(replaced, 1) << "the deleted font's slot takes the new font";
    EXPECT_EQ(Of("font_exists", font), 1);
}

TEST_F(FontBuiltins, SpritesThatAreNotBitmapsBuildNoFont)
{
    const double font = Number("font_add_sprite", {R(digits), R('0'), R(1), R(0)});
    for (const int32_t kind : {SpriteKind_Skeletal, SpriteKind_Vector}) {
        const int32_t sprite = MakeSprite(3);
        Sprite_GetByIndex(sprite)->kind = kind;
        // With the largest 32-bit count, the sprite must be refused by its kind before the frame
        // count is used to size or fill anything.
        if (kind == SpriteKind_Skeletal) Sprite_GetByIndex(sprite)->frameCount = 2147483647;
        EXPECT_EQ(Number("font_add_sprite", {R(sprite), R('0'), R(1), R(0)}), -1) << kind;
        EXPECT_EQ(Number("font_add_sprite_ext", {R(sprite), String("ab"), R(1), R(0)}), -1) << kind;
        EXPECT_EQ(Number("font_replace_sprite", {R(font), R(sprite), R('0'), R(1), R(0)}), 0) << kind;
        EXPECT_EQ(Number("font_replace_sprite_ext", {R(font), R(sprite), String("ab"), R(1), R(0)}), 0) << kind;
    }
    // The failed replacements have left the original font as it was.
    EXPECT_EQ(Of("font_get_first", font), ' ');
}

TEST_F(FontBuiltins, TheAntialiasingFlagAndFontFiles)
{
    EXPECT_EQ(Number("font_add_get_enable_aa", {}), 1);
    Call("font_add_enable_aa", {R(0)});
    EXPECT_EQ(Number("font_add_get_enable_aa", {}), 0);
    // The builtin and the global are the same flag, not two copies.
    EXPECT_FALSE(FontAddAntialias);
    testing::internal::CaptureStdout();
    const double missing = Number("font_add", {String("no_such_font.ttf"), R(12), R(0), R(0), R(32), R(127)});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(missing, -1);
}

// A bare name no longer than a file name is looked for among the system's fonts, with ".ttf" too;
// a longer one (up to 32 MB) is no file name, and is missing without a walk of their folders.
TEST_F(FontBuiltins, ASystemFontIsFoundByItsBareNameAndANameLongerThanAFileNameIsNot)
{
    // The first two need DejaVu Sans installed on the machine. 256 is one more than the usual
    // limit of 255 for a file name, and the last is 33,554,432 characters long.
    const std::string names[] = {"DejaVuSans", "DejaVuSans.ttf", std::string(256, 'a'), std::string(size_t{32} << 20, 'a')};
    // Here 0 stands for any valid index, while -1 is meant exactly.
    const double expected[] = {0, 0, -1, -1};
    for (size_t i = 0; i < std::size(names); ++i) {
        testing::internal::CaptureStdout();
        const double font = Number("font_add", {String(names[i].c_str()), R(12), R(0), R(0), R(32), R(127)});
        testing::internal::GetCapturedStdout();
        if (expected[i] == -1) EXPECT_EQ(font, -1) << names[i].size();
        else EXPECT_GE(font, 0) << names[i];
        // Removes the font so that the next name is not tried with it still loaded.
        if (font >= 0) Call("font_delete", {R(font)});
    }
}

TEST_F(FontBuiltins, AFontFileInTheGameFolderIsAddedAndAMissingOneIsNot)
{
    // copy_file throws if the source is absent, so the test depends on this system font. The new
    // name makes sure the file is found in the game folder and not among the system's fonts.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "shipped.ttf");
    testing::internal::CaptureStdout();
    // The arguments after the name are size 14, bold on, italic off and the characters 32 to 127,
    // most of which the getters below read back.
    const double font = Number("font_add", {String("shipped.ttf"), R(14), R(1), R(0), R(32), R(127)});
    const double missing = Number("font_add", {String("not_shipped.ttf"), R(14), R(0), R(0), R(32), R(127)});
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_GE(font, 0) << console;
    EXPECT_EQ(Of("font_exists", font), 1);
    EXPECT_EQ(Text("font_get_fontname", {R(font)}), "shipped.ttf");
    EXPECT_EQ(Of("font_get_size", font), 14);
    EXPECT_EQ(Of("font_get_bold", font), 1);
    EXPECT_EQ(Of("font_get_first", font), 32);
    EXPECT_EQ(Of("font_get_last", font), 127);
    EXPECT_EQ(missing, -1);
    // The capture spans both calls, so the text has to name the missing file.
    EXPECT_TRUE(Mentions(console, "unable to find font file not_shipped.ttf")) << console;
}

}  // namespace
