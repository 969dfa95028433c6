// The sprite builtins on builder-made and table-made sprites: queries of present, skeletal and
// missing sprites, the refusals for vector and skeletal sprites, image files read through the
// file sandbox, surfaces that cannot be read, collision-mask kinds, origin changes reaching the
// current room's instances, playback speeds, and texture prefetch and flush.
#include "asset_test_support.h"

#include "datafile/png.h"
#include "datafile/skeleton_fixture.h"

#include "core/arrays/array_results.h"
#include "script/instances/collision_tree.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/nine_slice.h"
#include "gfx/textures/texture_table.h"
#include "error_capture.h"

#include "data_file_image.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t Ball = 1;  // "spr_ball", 8 x 6

}  // namespace

// A fresh game is loaded for each test, so a test is free to replace, resize or re-mask "spr_ball"
// without the next one noticing. The helpers create sprites of special kinds and catch what a
// builtin prints together with its result.
class SpriteBuiltins : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        LoadGame(AssetGame());
    }

    // A new sprite of the kind at the end of the table.
    int32_t OfKind(int32_t kind)
    {
        const int32_t index = Sprite_CreateEmpty();
        Sprite_GetByIndex(index)->kind = kind;
        return index;
    }

    // The console text of the call, and its numeric result.
    std::pair<std::string, double> Printed(const char* builtin, std::initializer_list<RValue> arguments)
    {
        // A number that no test here expects, so it stands out if the call does not deliver a
        // result.
        double number = -99;
        // GoogleTest allows only one capture of standard output at a time, so this helper must not
        // be called while a test is capturing on its own.
        testing::internal::CaptureStdout();
        number = Number(builtin, arguments);
        return {testing::internal::GetCapturedStdout(), number};
    }
};

TEST_F(SpriteBuiltins, QueriesOfPresentSkeletalAndMissingSprites)
{
    // The sprite is needed for its frame count alone: a skeletal sprite has no counted frames and
    // answers the largest 32-bit signed number instead.
    const int32_t skeletal = OfKind(SpriteKind_Skeletal);
    struct Case {
        const char* builtin;
        double ball;
        double missing;
    };
    // Sprite 77 is not in the table. A missing sprite gives 0 only for the existence query; the
    // others give -1, which keeps them apart from real zeros such as the ball's offset and its
    // frame count of 0.
    for (const Case& c : {Case{"sprite_exists", 1, 0}, Case{"sprite_get_width", 8, -1}, Case{"sprite_get_height", 6, -1},
                          Case{"sprite_get_xoffset", 0, -1}, Case{"sprite_get_bbox_mode", 0, -1},
                          Case{"sprite_get_bbox_right", Sprite_GetByIndex(Ball)->bbox.right, -1},
                          Case{"sprite_get_number", 0, -1}}) {
        EXPECT_EQ(Number(c.builtin, {R(Ball)}), c.ball) << c.builtin;
        EXPECT_EQ(Number(c.builtin, {R(77)}), c.missing) << c.builtin;
    }
    EXPECT_EQ(Number("sprite_get_number", {R(skeletal)}), 2147483647);
    EXPECT_EQ(Text("sprite_get_name", {R(Ball)}), "spr_ball");
    EXPECT_EQ(Text("sprite_get_name", {R(77)}), "<undefined>");
}

TEST_F(SpriteBuiltins, VectorAndSkeletalSpritesAreRefused)
{
    ErrorsShown shown;
    const int32_t vector = OfKind(SpriteKind_Vector);
    const int32_t skeletal = OfKind(SpriteKind_Skeletal);
    struct Case {
        const char* builtin;
        std::vector<double> args;
        const char* message;
    };
    // The rows with two bad sprites fix the order of the checks. With a vector destination and a
    // skeletal source the destination is named first; with a skeletal destination and a vector
    // source the vector check still wins, so both sprites are tested for vectors before either is
    // tested for a skeleton.
    const Case cases[] = {
        {"sprite_duplicate", {double(vector)}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", {double(skeletal)}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_assign", {77, double(Ball)}, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign", {double(vector), double(skeletal)},
         "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", {double(skeletal), double(vector)},
         "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_assign", {double(skeletal), double(Ball)},
         "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_assign", {double(Ball), double(skeletal)},
         "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", {77, double(Ball)}, "Cannot merge to or from non-existing sprite"},
        {"sprite_merge", {double(Ball), double(vector)},
         "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge", {double(Ball), double(Ball)}, "sprite_merge() requires the destination sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", {double(vector), double(Ball)},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {double(Ball), double(skeletal)},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite"},
        {"sprite_add_from_surface", {double(vector), 0, 0, 0, 4, 4, 0, 0}, "sprite_add_from_surface: not supported with vector sprites"},
        {"sprite_add_from_surface", {double(Ball), 0, 0, 0, 4, 4, 0, 0},
         "sprite_add_from_surface() requires the destination sprite to have been duplicated"},
    };
    for (const Case& c : cases) {
        // Only the message is compared here. The argument list is built afresh inside the call,
        // and the result value is not looked at.
        const std::string printed = ErrorsOf([&] {
            std::vector<RValue> args;
            for (double value : c.args) args.push_back(R(value));
            RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
            BuiltinNameScope scope(c.builtin);
            BuiltinFunctions.entries[Builtin_FindIndex(c.builtin)].function(result, nullptr, nullptr, int(args.size()),
                                                                            args.data());
        });
        EXPECT_TRUE(Mentions(printed, c.message)) << c.message << "\n" << printed;
    }
}

TEST_F(SpriteBuiltins, ImageFilesAreReadThroughTheSandbox)
{
    std::vector<uint8_t> rgba;
    // Eight opaque red pixels of four bytes each, 32 bytes in all, for an image 4 wide and 2 high.
    for (int pixel = 0; pixel < 4 * 2; ++pixel) rgba.insert(rgba.end(), {200, 0, 0, 255});
    WriteImageFile(folder / "strip.png", datafile::EncodePng(4, 2, rgba));
    // The file is read as a strip of two frames, so its width of 4 is split and each frame is 2
    // wide. The same file read as one frame further down gives a width of 4.
    const double added = Number("sprite_add", {String("strip.png"), R(2), R(0), R(0), R(1), R(1)});
    ASSERT_GE(added, 0);
    EXPECT_EQ(Number("sprite_get_number", {R(added)}), 2);
    EXPECT_EQ(Number("sprite_get_width", {R(added)}), 2);
    // A real, readable image in the folder above the game's. Since the file exists and is valid,
    // the refusal below can only come from where it lies.
    const std::string outside = std::filesystem::absolute(folder).parent_path().string() + "/elsewhere.png";
    WriteImageFile(outside, datafile::EncodePng(4, 2, rgba));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Number("sprite_add", {String(outside.c_str()), R(1), R(0), R(0), R(0), R(0)}), -1);
    testing::internal::GetCapturedStdout();
    // The file is not in the test's own folder, so the test deletes it itself.
    std::filesystem::remove(outside);
    // The results tell three outcomes apart: 1 when the image was replaced, 0 when the sprite
    // exists but the file could not be read, and -1 when there is no such sprite.
    EXPECT_EQ(Number("sprite_replace", {R(Ball), String("strip.png"), R(1), R(0), R(0), R(0), R(0)}), 1);
    EXPECT_EQ(Number("sprite_get_width", {R(Ball)}), 4);
    EXPECT_EQ(Number("sprite_replace", {R(Ball), String("missing.png"), R(1), R(0), R(0), R(0), R(0)}), 0);
    EXPECT_EQ(Number("sprite_replace", {R(77), String("strip.png"), R(1), R(0), R(0), R(0), R(0)}), -1);
}

TEST_F(SpriteBuiltins, ASurfaceThatCannotBeReadStillGivesANewSprite)
{
    // The count before the call is also how the test sees that exactly one sprite was added,
    // although there was no surface to copy from.
    const int32_t before = Sprite_Count();
    const double made = Number("sprite_create_from_surface", {R(42), R(0), R(0), R(16), R(16), R(0), R(0), R(0), R(0)});
    EXPECT_EQ(Sprite_Count(), before + 1);
    // The generated name ends in the sprite's own index, so it is built from the returned number.
    EXPECT_EQ(Text("sprite_get_name", {R(made)}), "__newsprite" + std::to_string(int(made)));
}

TEST_F(SpriteBuiltins, CollisionMaskKindOneClearsPrecise)
{
    CSprite* ball = Sprite_GetByIndex(Ball);
    // The ball comes from the game without any frames, so it is given one by hand before its mask
    // is set.
    ball->frameCount = 1;
    // Kind 1 runs first and clears the flag, so the following kind 0 has to set it again and
    // cannot pass on a value left from before.
    for (const auto& [kind, precise] : {std::pair{1, false}, std::pair{0, true}, std::pair{2, true}}) {
        Call("sprite_collision_mask", {R(Ball), R(0), R(1), R(0), R(0), R(7), R(5), R(kind), R(300)});
        EXPECT_EQ(ball->precise, precise) << kind;
    }
}

TEST_F(SpriteBuiltins, AnOriginChangeReachesActiveAndDeactivatedInstances)
{
    CurrentRoom = &room;
    // The collision tree is global. The test starts with a new one and deletes it at the end, so
    // no later test finds a tree that refers to these instances.
    CollisionTree_Reset();
    CInstance* active = Make(0);
    CInstance* deactivated = Make(0);
    CInstance* other = Make(0);
    // The instance is moved by hand between the room's two lists, so the builtin has to go through
    // both to reach it.
    Unlink(room.activeInstances, deactivated);
    Append(room.deactivatedInstances, deactivated);
    // The marks are cleared first; any that is set after the call was set by the origin change.
    // The third instance shows sprite 0 and proves that only users of the changed sprite are
    // marked.
    for (CInstance* instance : {active, deactivated, other}) instance->flags &= ~InstanceFlag_BoundingBoxDirty;
    active->spriteIndex = deactivated->spriteIndex = Ball;
    other->spriteIndex = 0;
    // The offset is cut to a whole number, so 3.7 is read back as 3.
    Call("sprite_set_offset", {R(Ball), R(3.7), R(2)});
    EXPECT_EQ(Number("sprite_get_xoffset", {R(Ball)}), 3);
    EXPECT_TRUE(active->flags & InstanceFlag_BoundingBoxDirty);
    EXPECT_TRUE(deactivated->flags & InstanceFlag_BoundingBoxDirty);
    EXPECT_FALSE(other->flags & InstanceFlag_BoundingBoxDirty);
    // The instance goes back to the list Make() had it in, so the cleanup after the test finds it
    // there.
    Unlink(room.deactivatedInstances, deactivated);
    Append(room.activeInstances, deactivated);
    delete CollisionTree;
    CollisionTree = nullptr;
}

// The replaced sprite is 8 x 6; the instance showing it takes the new image's box at once, without
// a later change of the sprite to mark it.
TEST_F(SpriteBuiltins, AReplacedSpriteGivesTheInstancesShowingItTheNewImagesBox)
{
    CurrentRoom = &room;
    CollisionTree_Reset();
    // This is an object's index, which happens to equal the ball's sprite index; position_meeting
    // asks about the object, sprite_replace about the sprite.
    constexpr int32_t Wall = 1;
    CInstance* shown = Make(Wall);
    shown->spriteIndex = Ball;
    // Every byte is 255, so all 32 x 32 pixels are opaque and the new image's box covers the whole
    // image, including the point at 20, 20.
    const std::vector<uint8_t> opaque(32 * 32 * 4, 255);
    WriteImageFile(folder / "big.png", datafile::EncodePng(32, 32, opaque));
    // Asking before the replacement matters: the old box has then already been used for a query,
    // and the second query passes only if that box was renewed.
    EXPECT_EQ(Call("position_meeting", {R(20), R(20), R(Wall)}).real, 0) << "outside the old image";
    ASSERT_EQ(Number("sprite_replace", {R(Ball), String("big.png"), R(1), R(0), R(0), R(0), R(0)}), 1);
    EXPECT_EQ(Call("position_meeting", {R(20), R(20), R(Wall)}).real, 1) << "inside the new image";
    delete CollisionTree;
    CollisionTree = nullptr;
}

TEST_F(SpriteBuiltins, PlaybackSpeedsOfTheSpriteItself)
{
    Call("sprite_set_speed", {R(Ball), R(12.5), R(1)});
    EXPECT_EQ(Number("sprite_get_speed", {R(Ball)}), 12.5);
    EXPECT_EQ(Number("sprite_get_speed_type", {R(Ball)}), 1);
    // A missing sprite is reported as a plain line on the console as well as by the result, and
    // the line is compared exactly, including its line end.
    const auto [printed, missing] = Printed("sprite_get_speed", {R(77)});
    EXPECT_EQ(printed, "Sprite id 77 not found\n");
    EXPECT_EQ(missing, -1);
}

TEST_F(SpriteBuiltins, PrefetchAndFlushResultsAndLines)
{
    const int32_t vector = OfKind(SpriteKind_Vector);
    const int32_t skeletal = OfKind(SpriteKind_Skeletal);
    struct Case {
        const char* builtin;
        int32_t sprite;
        std::string printed;
        double result;
    };
    // A missing sprite is only mentioned and still gives 0, while a sprite of a kind that cannot
    // be handled gives -1. The ball succeeds with the same 0 as a missing one, so only the printed
    // line tells them apart.
    const Case cases[] = {
        {"sprite_prefetch", Ball, "", 0},
        {"sprite_prefetch", 77, "sprite_prefetch: Sprite id 77 not found\n", 0},
        {"sprite_prefetch", vector, "sprite_prefetch: not supported for vector sprites (sprite id " + std::to_string(vector) + ")\n", -1},
        {"sprite_flush", skeletal, "sprite_flush: spine sprite does not have skeleton (sprite id " + std::to_string(skeletal) + ")\n", -1},
        {"sprite_flush", 77, "sprite_flush: Sprite id 77 not found\n", 0},
    };
    for (const Case& c : cases) {
        const auto [printed, result] = Printed(c.builtin, {R(c.sprite)});
        EXPECT_EQ(printed, c.printed) << c.builtin << " " << c.sprite;
        EXPECT_EQ(result, c.result) << c.builtin << " " << c.sprite;
    }
}

// A missing sprite and a refused one are treated differently in a list. The ball passes silently,
// 77 is reported and passed over, and the skeletal sprite without a skeleton stops the walk with
// -1.
TEST_F(SpriteBuiltins, AMultiPrefetchEndsAtTheFirstSpriteItCannotPrefetch)
{
    const int32_t skeletal = OfKind(SpriteKind_Skeletal);
    RValue list{};
    CreateArray(&list, 4, double(Ball), 77.0, double(skeletal), 78.0);
    kept.push_back(list);
    const auto [printed, result] = Printed("sprite_prefetch_multi", {list});
    EXPECT_EQ(printed, "sprite_prefetch_multi: Sprite id 77 not found\nsprite_prefetch_multi: spine sprite does not have "
                       "skeleton (sprite id " + std::to_string(skeletal) + ")\n") << "78 is never reached";
    EXPECT_EQ(result, -1);
    RValue empty{};
    CreateArray(&empty, 0);
    kept.push_back(empty);
    for (const char* builtin : {"sprite_prefetch_multi", "sprite_flush_multi"})
        EXPECT_EQ(Printed(builtin, {empty}), std::make_pair(std::string(), 0.0)) << builtin << ": an empty array has no sprite to refuse";
    // A single sprite index is not taken as a list of one; it is refused with a message and -1.
    EXPECT_EQ(Printed("sprite_flush_multi", {R(Ball)}),
              std::make_pair(std::string("sprite_flush_multi: parameter should be array of sprite indices\n"), -1.0));
}

TEST_F(SpriteBuiltins, NineSliceSettingsMadeAttachedAndRemoved)
{
    // Asking a sprite without settings makes them and attaches them, so a second query has to
    // answer the same object and not another new one.
    const RValue made = Call("sprite_get_nineslice", {R(Ball)});
    ASSERT_EQ(RValueKind(&made), ValueKind_Object);
    EXPECT_EQ(made.object, static_cast<KWObjectBase*>(Sprite_GetByIndex(Ball)->nineSlice)) << "a sprite without settings gets new ones";
    EXPECT_EQ(Call("sprite_get_nineslice", {R(Ball)}).object, made.object);

    // Settings created this way belong to no sprite until they are set, and setting them replaces
    // the ones the query above had made.
    const RValue created = Call("sprite_nineslice_create", {});
    ASSERT_EQ(RValueKind(&created), ValueKind_Object);
    EXPECT_EQ(created.object->objectKind, ObjectKind_NineSlice);
    // The answer is -1 on success too, the same as for the refusals below, so success is read from
    // the sprite itself and refusals from the printed text.
    EXPECT_EQ(Number("sprite_set_nineslice", {R(Ball), created}), -1);
    EXPECT_EQ(static_cast<KWObjectBase*>(Sprite_GetByIndex(Ball)->nineSlice), created.object);

    struct Case {
        const char* what;
        const char* builtin;
        std::vector<RValue> arguments;
        const char* printed;
    };
    const Case cases[] = {
        {"not settings", "sprite_set_nineslice", {R(Ball), R(3)},
            "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object"},
        {"missing sprite", "sprite_set_nineslice", {R(99), R(-1)}, "Sprite id 99 not found"},
        {"missing sprite", "sprite_get_nineslice", {R(99)}, "Sprite id 99 not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        const int32_t index = Builtin_FindIndex(c.builtin);
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        std::vector<RValue> args = c.arguments;
        BuiltinFunctions.entries[index].function(result, nullptr, nullptr, int(args.size()), args.data());
        EXPECT_TRUE(Mentions(testing::internal::GetCapturedStdout(), c.printed));
        EXPECT_EQ(result.real, -1);
    }
    // The refused calls must leave the attached settings untouched. Passing -1 afterwards is the
    // way to take them off, and unlike the 3 in the first case it is accepted without being a
    // settings object.
    EXPECT_EQ(static_cast<KWObjectBase*>(Sprite_GetByIndex(Ball)->nineSlice), created.object);
    Number("sprite_set_nineslice", {R(Ball), R(-1)});
    EXPECT_EQ(Sprite_GetByIndex(Ball)->nineSlice, nullptr);
}

TEST_F(SpriteBuiltins, KwsFilesAddVectorSpritesInAnyCaseAndDamagedOnesAddNothing)
{
    datafile::VectorSprite shape;
    shape.items = {{.characterId = 1}};
    // The bounds are given in twentieths of a pixel: 12 x 20 = 240 across and 6 x 20 = 120 down,
    // which the sprite must report as 12 and 6.
    shape.bounds = {0, 12 * 20.0f, 0, 6 * 20.0f};
    shape.frames = {{{0, 240, 0, 120}, {{.characterId = 1, .item = 0, .depth = 1}}}};
    const std::vector<uint8_t> payload = datafile::EncodeVectorPayload(shape);
    // The capital extension shows that the file type is recognised without regard to case.
    WriteImageFile(folder / "shape.KWS", payload);
    // The same payload with its last four bytes missing, so it starts out valid and breaks off
    // only near the end.
    WriteImageFile(folder / "cut.kws", std::vector<uint8_t>(payload.begin(), payload.end() - 4));
    const double added = Number("sprite_add", {String("shape.KWS"), R(1), R(0), R(0), R(3), R(4)});
    ASSERT_GE(added, 0);
    EXPECT_EQ(Number("sprite_get_width", {R(added)}), 12);
    EXPECT_EQ(Number("sprite_get_xoffset", {R(added)}), 3);
    EXPECT_EQ(Number("sprite_get_number", {R(added)}), 1);
    EXPECT_EQ(Number("sprite_get_bbox_right", {R(added)}), 12);  // the timeline's bounds
    EXPECT_EQ(Number("sprite_get_bbox_bottom", {R(added)}), 6);
    EXPECT_EQ(Number("sprite_add", {String("cut.kws"), R(1), R(0), R(0), R(0), R(0)}), -1);
    // The refused file gave its slot back: the next sprite takes it.
    EXPECT_EQ(Number("sprite_add", {String("shape.KWS"), R(1), R(0), R(0), R(0), R(0)}), added + 1);
}

TEST_F(SpriteBuiltins, SkeletonFilesAreReadWithTheirAtlasAndPagesThroughTheSandbox)
{
    const datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
    const auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // The sprite is added by the name of the JSON file alone. The atlas is found beside it under
    // the same base name, and the atlas in turn names the page image.
    WriteImageFile(folder / "arm.json", text(fixture.json));
    WriteImageFile(folder / "arm.atlas", text(fixture.atlas));
    WriteImageFile(folder / "arm.png", datafile::EncodePng(fixture.pageWidth, fixture.pageHeight, fixture.pagePixels));
    // Loading prints lines about the atlas and the skeleton, which are kept so that they can be
    // checked below and shown if the load fails.
    testing::internal::CaptureStdout();
    const double added = Number("sprite_add", {String("arm.json"), R(1), R(0), R(0), R(0), R(0)});
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_GE(added, 0) << printed;
    const CSprite* sprite = Sprite_GetByIndex(int32_t(added));
    EXPECT_EQ(sprite->kind, SpriteKind_Skeletal);
    ASSERT_NE(sprite->skeleton, nullptr);
    EXPECT_TRUE(sprite->skeleton->IsValid());
    // The first page has a texture of its own, so its image was found and loaded; the escaping
    // atlas below gives -1 at the same place.
    EXPECT_GE(sprite->skeleton->GetPageTexture(0), 0);
    EXPECT_EQ(Number("sprite_get_number", {R(added)}), 2147483647);
    // The setup pose's attachments span x from -40 (the mesh) to 48 (the box's right edge).
    EXPECT_EQ(sprite->width, 88);
    EXPECT_NE(printed.find("First region name: upper, x: 0, y: 0\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("First page name: arm.png, size: 64, 32\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Default skin name: default\n"), std::string::npos) << printed;

    // A page named outside the game's folder and the save area loads nothing.
    std::string escaping = fixture.atlas;
    // The first seven characters of the atlas are the page name "arm.png", so this swaps in a path
    // that climbs out of the folder. If the fixture's page name changes, the length here must
    // follow.
    escaping.replace(0, 7, "../arm.png");
    WriteImageFile(folder / "out.json", text(fixture.json));
    WriteImageFile(folder / "out.atlas", text(escaping));
    testing::internal::CaptureStdout();
    const double outside = Number("sprite_add", {String("out.json"), R(1), R(0), R(0), R(0), R(0)});
    testing::internal::GetCapturedStdout();
    // The skeleton itself was inside the folder, so the sprite is still added; only its page stays
    // without a texture.
    ASSERT_GE(outside, 0);
    EXPECT_EQ(Sprite_GetByIndex(int32_t(outside))->skeleton->GetPageTexture(0), -1);

    // Without its atlas the name is read as an image, which a JSON text is not.
    WriteImageFile(folder / "lone.json", text(fixture.json));
    EXPECT_EQ(Number("sprite_add", {String("lone.json"), R(1), R(0), R(0), R(0), R(0)}), -1);
    testing::internal::CaptureStdout();
    // Replacing works across kinds: the ball, a sprite of plain images, becomes a skeletal one
    // under the same index.
    EXPECT_EQ(Number("sprite_replace", {R(Ball), String("arm.json"), R(1), R(0), R(0), R(0), R(0)}), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Sprite_GetByIndex(Ball)->kind, SpriteKind_Skeletal);
}

// An atlas that fails on a line after a complete page frees the texture that page was given, as
// a valid atlas's record does when it goes.
TEST_F(SpriteBuiltins, ASkeletonAtlasFailingAfterACompletePageLeavesNoTexture)
{
    const datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
    const auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    WriteImageFile(folder / "arm.json", text(fixture.json));
    WriteImageFile(folder / "arm.atlas", text("arm.png\nsize: 64,32\n\n\x01\n"));
    WriteImageFile(folder / "arm.png", datafile::EncodePng(fixture.pageWidth, fixture.pageHeight, fixture.pagePixels));
    // Counts entries that exist and are in use, since the table may hold empty slots and ones that
    // were given back. The table is read anew at each call, so the count stays right if it grows
    // in between.
    const auto LiveTextures = [] {
        return std::count_if(GR_Textures, GR_Textures + GR_TextureCount,
                             [](const TextureEntry* entry) { return entry != nullptr && entry->inUse; });
    };
    const auto before = LiveTextures();
    // Loading three times makes a texture left behind by each failed load add up in the final
    // count.
    for (int load = 0; load < 3; ++load) {
        testing::internal::CaptureStdout();
        Number("sprite_add", {String("arm.json"), R(1), R(0), R(0), R(0), R(0)});
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Error: atlas line 4: a control character"), std::string::npos) << printed;
    }
    EXPECT_EQ(LiveTextures(), before);
}

// The data file alone names frames four bytes each, past what a sprite holds once its frames get
// bitmaps of their own; a duplicate at the bound is made, one past it refused.
TEST_F(SpriteBuiltins, ADuplicateStopsAtTheSpriteBound)
{
    struct Case {
        const char* name;
        int32_t side;
        int32_t frames;
        const char* refusal;  // null: the duplicate is made
    };
    // Each limit is tried exactly at its value and just above. One frame of 16384 x 16384 is
    // 268435456 pixels, the full pixel bound, so a second frame breaks it; frames of a single
    // pixel reach the frame bound long before the pixel bound.
    const Case cases[] = {
        {"spr_frames_at_bound", 1, SpriteMaxFrames, nullptr},
        {"spr_frames_past_bound", 1, SpriteMaxFrames + 1,
         "sprite_duplicate() would give the sprite 16385 frames of 1 x 1 pixels; a sprite holds at most 16384 frames "
         "and 268435456 pixels"},
        {"spr_pixels_at_bound", 16384, 1, nullptr},
        {"spr_pixels_past_bound", 16384, 2,
         "sprite_duplicate() would give the sprite 2 frames of 16384 x 16384 pixels; a sprite holds at most 16384 "
         "frames and 268435456 pixels"},
    };
    datafile::Game game = AssetGame();
    for (const Case& c : cases) {
        // The frames are empty optionals that name no image, so sprites of this size can be loaded
        // without any pixels behind them.
        game.sprites.push_back(datafile::Sprite{.name = c.name, .width = c.side, .height = c.side,
            .frames = std::vector<std::optional<uint32_t>>(size_t(c.frames))});
    }
    // The game loaded by SetUp() is replaced by the same one with the four sprites added, which is
    // why they are then looked up by name.
    LoadGame(game);
    ErrorsShown shown;
    for (const Case& c : cases) {
        const int32_t index = Sprite_Find(c.name);
        ASSERT_GE(index, 0) << c.name;
        // The stored sprite itself may exceed the bound and is loaded with all its frames; only
        // the duplicate is limited.
        ASSERT_EQ(Number("sprite_get_number", {R(index)}), c.frames) << c.name;
        const int32_t before = Sprite_Count();
        double copy = -99;
        const std::string printed = ErrorsOf([&] { copy = Number("sprite_duplicate", {R(index)}); });
        if (c.refusal == nullptr) {
            EXPECT_EQ(printed, "") << c.name;
            // A duplicate goes to the end of the table, so its index equals the number of sprites
            // before the call.
            EXPECT_EQ(copy, before) << c.name;
            EXPECT_EQ(Number("sprite_get_number", {R(copy)}), c.frames) << c.name;
            EXPECT_EQ(Number("sprite_get_width", {R(copy)}), c.side) << c.name;
        } else {
            EXPECT_TRUE(ShowsError(printed, c.refusal)) << c.name << "\n" << printed;
            EXPECT_EQ(copy, -1) << c.name;
            // A refused duplicate must not leave an empty sprite behind in the table.
            EXPECT_EQ(Sprite_Count(), before) << c.name;
        }
    }
}
