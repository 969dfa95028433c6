// The texture information builtins on a builder-made sprite of three frames on one texture page:
// the UV arrays of frames (wrapped, and the caller's image_index for a negative sub-image), the
// references sprites hand out, values that name no texture, a sprite without frames, the struct
// describing a sprite, and the global texture scale.
#include "shell/asset_builtins/asset_test_support.h"

#include "datafile/png.h"
#include "datafile/skeleton_fixture.h"

#include "error_capture.h"
#include "core/arrays/array_results.h"
#include "core/objects/struct_value.h"
#include "gfx/textures/image_decode.h"
#include "shell/game_builtins/texture_info_builtins.h"
#include "sprites/table/sprite_table.h"

#include <string>
#include <vector>

namespace {

// Sprite indices follow the order of game.sprites in SetUp: "spr_strip" is 0, "spr_empty" is 1 and
// "spr_arm" is 2, so reordering that list means changing these constants.
constexpr int32_t StripSprite = 0;  // "spr_strip", three frames on a 32 x 16 page
constexpr int32_t ArmSprite = 2;    // "spr_arm", the fixture skeleton
// A UV array is eight numbers: left, top, right and bottom as fractions of the page, the trim
// offset in pixels, then the share of the frame's width and height that was kept. The defaults
// describe a whole page with nothing trimmed.
const std::vector<double> DefaultUVs = {0, 0, 1, 1, 0, 0, 1, 1};
// The frames' UV arrays: the third is trimmed, 6 x 4 of an 8 x 8 frame placed at (1, 2).
const std::vector<double> FrameUVs[] = {
    {0, 0, 0.25, 0.5, 0, 0, 1, 1},
    {0.25, 0, 0.5, 0.5, 0, 0, 1, 1},
    {0.5, 0.25, 22.0 / 32, 0.5, 1, 2, 0.75, 0.5},
};

}  // namespace

class TextureInfoBuiltins : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        Game game = ObjectGame({Named("hero")});
        game.texturePages = {datafile::TexturePageFromPixels(32, 16, std::vector<uint8_t>(32 * 16 * 4, 255))};
        // The expected UVs come from these entries on the 32 x 16 page. The third lies at (16, 4)
        // and is 6 x 4, giving 16/32 = 0.5, 4/16 = 0.25, 22/32 and 8/16 = 0.5. Its target (1, 2)
        // is the trim offset, and 6/8 and 4/8 are the kept shares of the bounding box.
        game.texturePageEntries = {
            {.sourceWidth = 8, .sourceHeight = 8, .targetWidth = 8, .targetHeight = 8, .boundingWidth = 8, .boundingHeight = 8},
            {.sourceX = 8, .sourceWidth = 8, .sourceHeight = 8, .targetWidth = 8, .targetHeight = 8, .boundingWidth = 8,
                .boundingHeight = 8},
            {.sourceX = 16, .sourceY = 4, .sourceWidth = 6, .sourceHeight = 4, .targetX = 1, .targetY = 2, .targetWidth = 6,
                .targetHeight = 4, .boundingWidth = 8, .boundingHeight = 8},
        };
        const datafile::SkeletonFixture arm = datafile::MakeSkeletonFixture();
        // The frame numbers index texturePageEntries. "spr_arm" has kind 2 and carries the
        // skeleton's JSON and atlas text.
        game.sprites = {Sprite{.name = "spr_strip", .width = 8, .height = 8, .frames = {0, 1, 2}},
            Sprite{.name = "spr_empty", .width = 8, .height = 8},
            Sprite{.name = "spr_arm", .headerVersion = 2, .kind = 2, .frames = {0}, .skeletonJson = arm.json,
                .skeletonAtlas = arm.atlas, .skeletonPages = {{.width = 64, .height = 32}}}};
        LoadGame(game);
    }

    // Copies an array result into a vector so that a whole UV array compares in one expectation.
    // Any other kind of result gives an empty vector, which fails against eight expected numbers.
    // Elements are read as reals without a look at their kind, so this suits numeric arrays.
    std::vector<double> Array(const char* name, std::initializer_list<RValue> arguments, KWObjectBase* self = nullptr)
    {
        const RValue result = Call(name, arguments, self);
        std::vector<double> elements;
        if (RValueKind(&result) != ValueKind_Array) return elements;
        for (int32_t i = 0; i < result.array->length; ++i) elements.push_back(result.array->elements[i].real);
        return elements;
    }
};

TEST_F(TextureInfoBuiltins, AFramesUVsWrapItsSubImageAndANegativeOneIsTheCallersImageIndex)
{
    EXPECT_EQ(Array("sprite_get_uvs", {R(StripSprite), R(0)}), FrameUVs[0]);
    // Sub-image 5 of three frames wraps to 5 mod 3 = 2.
    EXPECT_EQ(Array("sprite_get_uvs", {R(StripSprite), R(5)}), FrameUVs[2]);
    CInstance* caller = Make(0);
    // A fractional image_index tells truncation from rounding: 1.7 must pick frame 1, where
    // rounding would pick frame 2.
    caller->imageIndex = 1.7f;
    EXPECT_EQ(Array("sprite_get_uvs", {R(StripSprite), R(-1)}, caller), FrameUVs[1]);
    EXPECT_EQ(Array("sprite_get_uvs", {R(StripSprite), R(-1)}), FrameUVs[0]) << "no calling instance";
}

TEST_F(TextureInfoBuiltins, AFramesTextureReferenceGivesItsUVsBack)
{
    // The reference is a pointer value and is handed on as it came. It has to lead back to the
    // frame, not just to the page, or the trimmed UVs could not be given.
    const RValue texture = Call("sprite_get_texture", {R(StripSprite), R(2)});
    ASSERT_EQ(RValueKind(&texture), ValueKind_Ptr);
    EXPECT_EQ(Array("texture_get_uvs", {texture}), FrameUVs[2]);
    EXPECT_EQ(Number("texture_get_width", {texture}), 1) << "the page is wholly in use";
}

TEST_F(TextureInfoBuiltins, AValueThatNamesNoTextureGivesTheDefaults)
{
    // None of these is a reference: -1 is what sprite_get_texture gives for a sprite without
    // frames, and 3.0e9 is beyond the 2147483647 a signed 32-bit integer can hold.
    for (double forged : {-1.0, 12345678.0, 3.0e9}) {
        EXPECT_EQ(Array("texture_get_uvs", {R(forged)}), DefaultUVs) << forged;
        EXPECT_EQ(Number("texture_get_width", {R(forged)}), 1) << forged;
        EXPECT_EQ(Number("texture_get_height", {R(forged)}), 1) << forged;
    }
}

TEST_F(TextureInfoBuiltins, ASpriteWithoutFramesHasNoTextureAndTheDefaultUVs)
{
    const int32_t empty = Sprite_Find("spr_empty");
    ASSERT_GE(empty, 0);
    // With zero frames there is nothing to wrap sub-image 3 by, so the empty sprite needs its own
    // answer ahead of any modulo.
    EXPECT_EQ(Number("sprite_get_texture", {R(empty), R(3)}), -1);
    EXPECT_EQ(Array("sprite_get_uvs", {R(empty), R(3)}), DefaultUVs);
}

TEST_F(TextureInfoBuiltins, TheGlobalScaleIsAPositivePowerOfTwo)
{
    const ErrorsShown shown;
    // The values break the rule in different ways: 3 is no power of two, 0 and -2 are not
    // positive, and 2.5 would pass as 2 if its fraction were dropped first.
    for (double refused : {3.0, 0.0, -2.0, 2.5}) {
        const std::string printed = ErrorsOf([&] { Call("texture_global_scale", {R(refused)}); });
        EXPECT_TRUE(ShowsError(printed, "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)"))
            << refused << printed;
        // A refused call must leave the earlier scale standing, which relies on the scale being 1
        // when the test begins.
        EXPECT_EQ(GR_Image_TextureScale.load(), 1);
    }
    Call("texture_global_scale", {R(4)});
    EXPECT_EQ(GR_Image_TextureScale.load(), 4);
    // The scale is global, so it goes back to 1 for the tests that follow.
    GR_Image_TextureScale.store(1);
}

TEST_F(TextureInfoBuiltins, ABitmapSpritesInfoHoldsItsMeasuresAndItsFrames)
{
    RValue info = Call("sprite_get_info", {R(StripSprite)});
    ASSERT_EQ(RValueKind(&info), ValueKind_Object);
    const struct {
        const char* member;
        double value;
    } numbers[] = {{"width", 8}, {"height", 8}, {"type", 0}, {"num_subimages", 3}, {"frame_speed", -1}, {"frame_type", -1}};
    for (const auto& n : numbers) {
        const RValue* member = Struct_FindMember(&info, n.member);
        ASSERT_NE(member, nullptr) << n.member;
        EXPECT_EQ(member->real, n.value) << n.member;
    }
    EXPECT_EQ(std::string(RValueStringText(Struct_FindMember(&info, "name"))), "spr_strip");
    // A null pointer means the struct lacks the member. nineslice differs: it must be present but
    // hold undefined.
    EXPECT_EQ(Struct_FindMember(&info, "atlas_textures"), nullptr);
    EXPECT_EQ(RValueKind(Struct_FindMember(&info, "nineslice")), ValueKind_Undefined);
    RValue* frames = Struct_FindMember(&info, "frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(ArrayValueLength(frames), 3);
    // Trimming makes this frame's offset, crop width and original size differ (1, 6 and 8), so
    // swapped members would show.
    RValue* third = &frames->array->elements[2];
    for (const auto& [member, value] : {std::pair{"x", 16}, {"y", 4}, {"w", 6}, {"x_offset", 1}, {"crop_height", 4},
             {"original_width", 8}}) {
        EXPECT_EQ(Struct_FindMember(third, member)->real, value) << member;
    }
    EXPECT_TRUE(IsUndefined(Call("sprite_get_info", {R(77)})));
}

TEST_F(TextureInfoBuiltins, SpriteInfoOfASkeletonListsItsAtlasAnimationsBonesAndSlots)
{
    RValue info = Call("sprite_get_info", {R(ArmSprite)});
    ASSERT_EQ(RValueKind(&info), ValueKind_Object);
    EXPECT_EQ(Struct_FindMember(&info, "type")->real, 2);
    EXPECT_EQ(Struct_FindMember(&info, "num_atlas")->real, 1);
    EXPECT_EQ(ArrayValueLength(Struct_FindMember(&info, "atlas_textures")), 1);
    EXPECT_EQ(Struct_FindMember(&info, "premultiplied")->real, 0);
    RValue* animations = Struct_FindMember(&info, "animation_names");
    ASSERT_EQ(ArrayValueLength(animations), 2);
    EXPECT_EQ(std::string(RValueStringText(&animations->array->elements[1])), "wave");
    EXPECT_EQ(ArrayValueLength(Struct_FindMember(&info, "skin_names")), 2);
    RValue* bones = Struct_FindMember(&info, "bones");
    ASSERT_EQ(ArrayValueLength(bones), 3);
    // The root bone keeps a parent member that holds undefined, while bone 2 names its parent.
    EXPECT_TRUE(IsUndefined(*Struct_FindMember(&bones->array->elements[0], "parent")));
    EXPECT_EQ(std::string(RValueStringText(Struct_FindMember(&bones->array->elements[2], "parent"))), "upper");
    EXPECT_EQ(Struct_FindMember(&bones->array->elements[2], "x")->real, 20);
    RValue* slots = Struct_FindMember(&info, "slots");
    ASSERT_EQ(ArrayValueLength(slots), 5);
    RValue* lower = &slots->array->elements[2];
    EXPECT_EQ(Struct_FindMember(lower, "blend_mode")->real, 1);
    // The dark colour's channels are scaled from a byte to the range 0 to 1: 32 becomes 32/255,
    // about 0.1255.
    EXPECT_NEAR(Struct_FindMember(lower, "dark_red")->real, 32.0 / 255, 1e-6);
    // A slot without a dark colour has no dark_red member at all, unlike the root bone's undefined
    // parent.
    EXPECT_EQ(Struct_FindMember(&slots->array->elements[0], "dark_red"), nullptr);
}
