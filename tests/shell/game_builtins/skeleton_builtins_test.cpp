// The skeleton builtins on a builder-made game with the fixture skeleton ("spr_arm") and a bitmap
// sprite: defaults without a skeleton state, the position rule, skins by name and as objects,
// attachments from sprites, bone and slot exchanges through ds_maps, the list builtins and their
// reports, bounds, and the slots under a point of a mirrored skeleton.
#include "shell/asset_builtins/asset_test_support.h"

#include "datafile/png.h"
#include "datafile/skeleton_fixture.h"

#include "error_capture.h"
#include "core/arrays/array_results.h"
#include "core/consoles/console.h"
#include "core/gc/garbage_collector.h"
#include "core/gc/garbage_collector_state.h"
#include "core/data_image/game_header.h"
#include "rooms/rooms/room.h"
#include "shell/frame/tick.h"
#include "sprites/skeletons/skeleton_events.h"
#include "sprites/skeletons/skeleton_instance.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/sprite.h"
#include "sprites/skeletons/skeleton_skin.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// These are positions in the game.sprites list that SetUp builds, so the two sprites must keep
// their order there.
constexpr int32_t Strip = 0;  // "spr_strip", a bitmap sprite of three frames
constexpr int32_t Arm = 1;    // "spr_arm", the fixture skeleton

}  // namespace

// Each test starts from a loaded game with one bitmap and one skeletal sprite, and with hero
// showing the skeletal one. On and TextOn call a builtin with hero as self and unpack a number or
// a text, while ListTexts and MapNumber read back what a builtin wrote into a ds_list or ds_map.
// Tests that need to see inside go to hero's skeleton instance directly.
class SkeletonBuiltins : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        Game game = ObjectGame({Named("hero")});
        // The page is 64 by 32 texels of four bytes, 8192 bytes in all, each 255.
        game.texturePages = {datafile::TexturePageFromPixels(64, 32, std::vector<uint8_t>(64 * 32 * 4, 255))};
        // Two 8 by 8 areas lie side by side on the page, the second starting at x 8. That offset
        // is how a later test tells from the texture coordinate which frame an attachment took.
        game.texturePageEntries = {
            {.sourceWidth = 8, .sourceHeight = 8, .targetWidth = 8, .targetHeight = 8, .boundingWidth = 8, .boundingHeight = 8},
            {.sourceX = 8, .sourceWidth = 8, .sourceHeight = 8, .targetWidth = 8, .targetHeight = 8, .boundingWidth = 8,
                .boundingHeight = 8},
        };
        const datafile::SkeletonFixture arm = datafile::MakeSkeletonFixture();
        // The strip's three frames use only two page entries, since frames 1 and 2 share entry 1.
        // Its originX of 4 is the value the attachment test expects to find again as the
        // attachment's x.
        game.sprites = {Sprite{.name = "spr_strip", .width = 8, .height = 8, .originX = 4, .frames = {0, 1, 1}},
            Sprite{.name = "spr_arm", .headerVersion = 2, .kind = 2, .frames = {0}, .skeletonJson = arm.json,
                .skeletonAtlas = arm.atlas, .skeletonPages = {{.width = 64, .height = 32}}}};
        LoadGame(game);
        NewRuntime = false;
        CurrentRoom = &room;
        hero = Make(0);
        hero->SetSpriteIndex(Arm);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use hero's
        // skeleton instance without checking it again.
        ASSERT_NE(hero->GetSkeletonInstance(), nullptr);
    }

    // A result of another kind is recorded as a failure under the builtin's name, but its number
    // is still returned and the test goes on.
    double On(const char* name, std::initializer_list<RValue> arguments)
    {
        const RValue result = Call(name, arguments, hero);
        EXPECT_EQ(RValueKind(&result), ValueKind_Number) << name;
        return result.real;
    }

    // A result that is not a string yields a marker text, so the comparison fails with a readable
    // message instead of reading a string that is not there.
    std::string TextOn(const char* name, std::initializer_list<RValue> arguments)
    {
        const RValue result = Call(name, arguments, hero);
        return RValueKind(&result) == ValueKind_String ? RValueStringText(&result) : "<not a string>";
    }

    // Numbers are turned into text by std::to_string, so 5 reads "5.000000". A list that does not
    // exist gives an empty vector, just as an empty list does.
    std::vector<std::string> ListTexts(int32_t list)
    {
        std::vector<std::string> texts;
        CDS_List* l = DsList_FromIndex(list);
        for (int32_t i = 0; l != nullptr && i < l->Size(); ++i) {
            const RValue* item = l->GetItem(i);
            texts.push_back(RValueKind(item) == ValueKind_String ? RValueStringText(item) : std::to_string(item->real));
        }
        return texts;
    }

    // The map must exist. A missing key answers -12345, a number the tests expect nowhere, so it
    // cannot pass for a stored value.
    double MapNumber(int32_t map, const char* key)
    {
        RValue name = String(key);
        const DsMapPair* pair = DsMap_FromIndex(map)->Find(&name);
        return pair != nullptr ? pair->value.real : -12345;
    }

    CInstance* hero = nullptr;
};

TEST_F(SkeletonBuiltins, WithoutASkeletonStateEachBuiltinAnswersItsDefault)
{
    CInstance* plain = Make(0);
    plain->SetSpriteIndex(Strip);
    const struct {
        const char* name;
        std::vector<RValue> arguments;
        double expected;
    } cases[] = {
        {"skeleton_animation_set", {RValue_Real(0)}, 0},
        {"skeleton_animation_set_ext", {RValue_Real(0), RValue_Real(0)}, -1},
        {"skeleton_animation_get_duration", {RValue_Real(0)}, 0},
        {"skeleton_animation_get_frames", {RValue_Real(0)}, 0},
        {"skeleton_animation_get_frame", {RValue_Real(0)}, -1},
        {"skeleton_animation_get_position", {RValue_Real(0)}, -1},
        {"skeleton_animation_is_looping", {RValue_Real(0)}, 0},
        {"skeleton_animation_is_finished", {RValue_Real(0)}, 0},
        {"skeleton_slot_colour_get", {RValue_Real(0)}, -1},
        {"skeleton_slot_alpha_get", {RValue_Real(0)}, -1},
        {"skeleton_get_num_bounds", {}, 0},
        {"skeleton_collision_draw_set", {RValue_Real(1)}, -1},
        {"skeleton_bone_data_get", {RValue_Real(0), RValue_Real(0)}, -1},
    };
    for (const auto& c : cases) {
        // The table of cases is const while the builtin is handed a pointer to mutable arguments,
        // so each call gets its own copy.
        std::vector<RValue> args = c.arguments;
        const int32_t index = Builtin_FindIndex(c.name);
        // A name missing from the builtin table gives a negative index, and the assertion stops
        // the test before that index is used on the entries.
        ASSERT_GE(index, 0) << c.name;
        // The result starts out undefined with a zero payload. Only the number is compared below,
        // not the kind, so a builtin that leaves the result alone reads as 0.
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        BuiltinFunctions.entries[index].function(result, plain, nullptr, int(args.size()), args.data());
        EXPECT_EQ(result.real, c.expected) << c.name;
    }
    const RValue none = Call("skeleton_animation_get", {}, plain);
    // The default of a text builtin is an empty string, not undefined. The kind is asserted first
    // because the next line reads the value as a string.
    ASSERT_EQ(RValueKind(&none), ValueKind_String);
    EXPECT_STREQ(RValueStringText(&none), "");
    const RValue minmax = Call("skeleton_get_minmax", {}, plain);
    // The box keeps its four elements even without a skeleton, so game code can index it without a
    // length check.
    EXPECT_EQ(ArrayValueLength(&minmax), 4);
    EXPECT_TRUE(IsUndefined(Call("skeleton_skin_create", {String("x"), R(0)}, plain)));
}

TEST_F(SkeletonBuiltins, ImageIndexRunsThroughTheFirstAnimationsFramesBeforeItWraps)
{
    // The walk lasts 1 s: 30 frames at the 30 frames a second of a run without a room.
    EXPECT_EQ(Sprite_GetFrameCount(Arm), 30);
    EXPECT_EQ(Sprite_GetFrameCount(Strip), 3);
    // At speed 1 each step adds one frame, so three steps go from 0 to 3. The sprite record lists
    // only one frame of its own; wrapping by that count would bring the index back to 0.
    hero->imageSpeed = 1;
    hero->imageIndex = 0;
    for (int step = 0; step < 3; ++step) Update_AdvanceAnimation(hero);
    EXPECT_EQ(hero->imageIndex, 3);
    // 29.5 + 1 = 30.5 passes the 30 frames and wraps to 0.5. The fraction must survive the wrap,
    // as a reset to 0 would lose half a frame on each round.
    hero->imageIndex = 29.5f;
    Update_AdvanceAnimation(hero);
    EXPECT_EQ(hero->imageIndex, 0.5f);
}

TEST_F(SkeletonBuiltins, ThePositionIsTheFractionOfTheAnimationsFrames)
{
    ASSERT_EQ(On("skeleton_animation_set", {String("walk")}), 1);
    EXPECT_EQ(TextOn("skeleton_animation_get", {}), "walk");
    EXPECT_EQ(On("skeleton_animation_get_frames", {String("walk")}), 30);
    // Only the fraction of the position counts, and it is rounded down to a whole frame. 1.25
    // gives 0.25 * 30 = 7.5, so frame 7. -0.25 wraps upwards to 0.75, which is 22.5, so frame 22.
    // 0.999 gives 29.97, so frame 29.
    const struct {
        double position;
        double frame;
    } cases[] = {{1.25, 7}, {-0.25, 22}, {0, 0}, {0.999, 29}};
    for (const auto& c : cases) {
        EXPECT_EQ(On("skeleton_animation_set_position", {R(0), R(c.position)}), 0);
        EXPECT_NEAR(On("skeleton_animation_get_frame", {R(0)}), c.frame, 1e-3) << c.position;
    }
    // The loop left the track on frame 29. A position that is not a number has to leave it there,
    // so the frame is read before and after.
    const double frame = On("skeleton_animation_get_frame", {R(0)});
    On("skeleton_animation_set_position", {R(0), R(std::nan(""))});
    EXPECT_EQ(On("skeleton_animation_get_frame", {R(0)}), frame);
    // The last position set was 0.999, but it reads back as 29/30, about 0.967, since the track
    // was moved to the whole frame.
    EXPECT_NEAR(On("skeleton_animation_get_position", {R(0)}), 29.0 / 30, 1e-4);
    const RValue events = Call("skeleton_animation_get_event_frames", {String("walk"), String("step")}, hero);
    ASSERT_EQ(ArrayValueLength(&events), 2);
    // Unlike the frame getter, event frames keep their fraction: 22.5 is 0.75 s into the walk at
    // 30 frames a second.
    EXPECT_NEAR(events.array->elements[1].real, 22.5, 1e-4);
    const RValue never = Call("skeleton_animation_get_event_frames", {String("wave"), String("step")}, hero);
    // An animation without the event answers an array holding a single -1, not an empty array.
    ASSERT_EQ(ArrayValueLength(&never), 1);
    EXPECT_EQ(never.array->elements[0].real, -1);
}

TEST_F(SkeletonBuiltins, ASkinObjectAnswersMinusOneAndANameOne)
{
    // One name exists in the skeleton and one does not. The unknown one is reported and skipped,
    // and the skin is still made from the other.
    RValue names{};
    CreateArray(&names, 0);
    RValue blue = String("blue"), missing = String("missing");
    Array_PushValue(names.array, &blue);
    Array_PushValue(names.array, &missing);
    kept.push_back(names);
    testing::internal::CaptureStdout();
    const RValue skin = Call("skeleton_skin_create", {String("mine"), names}, hero);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Mentions(printed, "Skin missing not found in skeleton")) << printed;
    // The assertion guards the cast further down, which is only valid when the result is an
    // object.
    ASSERT_EQ(RValueKind(&skin), ValueKind_Object);
    EXPECT_EQ(skin.object->objectKind, 23);
    // The -1 does not mean failure, as the next line finds the skin shown. Only a skin set by name
    // answers 1.
    EXPECT_EQ(On("skeleton_skin_set", {skin}), -1);
    EXPECT_EQ(TextOn("skeleton_skin_get", {}), "mine");
    auto* object = static_cast<CSkeletonSkin*>(skin.object);
    // useCount follows how many skeletons show the skin object: 1 after the set, and 0 again once
    // a named skin takes its place.
    EXPECT_EQ(object->useCount, 1);
    On("skeleton_skin_set", {skin});
    EXPECT_EQ(object->useCount, 1);  // already shown: nothing changes
    EXPECT_EQ(On("skeleton_skin_set", {String("default")}), 1);
    EXPECT_EQ(object->useCount, 0);
    EXPECT_EQ(TextOn("skeleton_skin_get", {}), "default");

    // The second argument must be an array, so the number 3 is refused. The message counts
    // arguments from 1.
    const std::string wrong = ErrorsOf([&] {
        ErrorsShown shown;
        Call("skeleton_skin_create", {String("bad"), R(3)}, hero);
    });
    EXPECT_TRUE(Mentions(wrong, "skeleton_skin_create argument 2 incorrect type")) << wrong;
}

TEST_F(SkeletonBuiltins, ASpriteAttachmentIsMadeOnceAndShownInTheSlot)
{
    // The pointer stays good for the whole test because hero's sprite does not change, so the
    // lists behind the builtins can be inspected between calls.
    CSkeletonInstance* skeleton = hero->GetSkeletonInstance();
    // The attachment takes the sprite's name. The second identical call finds it by that name and
    // reuses it, which is why the list still holds one entry afterwards.
    EXPECT_EQ(On("skeleton_attachment_set", {String("upper"), R(Strip)}), 1);
    EXPECT_EQ(On("skeleton_attachment_set", {String("upper"), R(Strip)}), 1);
    ASSERT_EQ(skeleton->customAttachments.size(), 1u);
    EXPECT_EQ(TextOn("skeleton_attachment_get", {String("upper")}), "spr_strip");
    EXPECT_EQ(skeleton->customAttachments[0].attachment->x, 4);  // the sprite's origin

    // A replace keeps the count and shows the new attachment where the old one was.
    EXPECT_EQ(On("skeleton_attachment_replace", {String("spr_strip"), R(Strip), R(7), R(0), R(0), R(1), R(1), R(0)}), 1);
    ASSERT_EQ(skeleton->customAttachments.size(), 1u);
    // The slot was showing the attachment that has just been replaced, so it has to be pointed at
    // the new one. Otherwise it would still refer to the old one.
    EXPECT_EQ(skeleton->skeleton->FindSlot("upper")->attachment, skeleton->customAttachments[0].attachment);
    // The query covers both kinds: "spr_strip" was made at run time, while "lower" comes from the
    // skeleton's own data.
    EXPECT_EQ(On("skeleton_attachment_exists", {String("spr_strip")}), 1);
    EXPECT_EQ(On("skeleton_attachment_exists", {String("lower")}), 1);

    testing::internal::CaptureStdout();
    // A skeletal sprite is refused with a line and -1. Destroying an unknown name is only reported
    // and leaves the list as it was.
    EXPECT_EQ(On("skeleton_attachment_create", {String("x"), R(Arm), R(0), R(0), R(0), R(1), R(1), R(0)}), -1);
    Call("skeleton_attachment_destroy", {String("nothing")}, hero);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Mentions(printed, "ERROR: Sprite 'spr_arm' is not valid for use as an attachment (must be a bitmap)")) << printed;
    EXPECT_TRUE(Mentions(printed, "Attempted to destroy non-existant attachment 'nothing'")) << printed;

    // Destroying an attachment that is being shown also empties its slot, so the slot's name reads
    // back as an empty text.
    Call("skeleton_attachment_destroy", {String("spr_strip")}, hero);
    EXPECT_TRUE(skeleton->customAttachments.empty());
    EXPECT_EQ(TextOn("skeleton_attachment_get", {String("upper")}), "");
}

TEST_F(SkeletonBuiltins, BonesAndSlotsGoThroughDsMaps)
{
    const int32_t map = DsMap_Create();
    // The values land in the map under the names of the bone's properties. The builtin answers 1
    // for a known bone and 0 for an unknown one.
    ASSERT_EQ(On("skeleton_bone_data_get", {String("lower"), R(map)}), 1);
    EXPECT_EQ(MapNumber(map, "x"), 20);
    EXPECT_EQ(MapNumber(map, "length"), 20);
    EXPECT_EQ(On("skeleton_bone_data_get", {String("nobone"), R(map)}), 0);

    // A draw with hero as self comes first, so the bone state below is read from a posed skeleton.
    Call("draw_skeleton", {R(Arm), String("walk"), String("default"), R(0), R(0), R(0), R(1), R(1), R(0), R(0xFFFFFF), R(1)}, hero);
    ASSERT_EQ(On("skeleton_bone_state_get", {String("lower"), R(map)}), 1);
    const double worldX = MapNumber(map, "worldX");
    RValue key = String("x"), nan = R(std::nan(""));
    DsMap_FromIndex(map)->Set(&key, &nan, nullptr);  // a non-finite number is not stored
    EXPECT_EQ(On("skeleton_bone_state_set", {String("lower"), R(map)}), 1);
    // The set call still answers 1, but the bone keeps the x of 20 that it had.
    EXPECT_EQ(hero->GetSkeletonInstance()->skeleton->FindBone("lower")->x, 20);
    // The world position in the map is only 0.005 away from the one read, and the bone still takes
    // the local x of 5. So small a difference must not count as a new world position, or it would
    // win over the local value.
    RValue five = R(5), world = R(worldX + 0.005);
    RValue worldKey = String("worldX");
    DsMap_FromIndex(map)->Set(&key, &five, nullptr);
    DsMap_FromIndex(map)->Set(&worldKey, &world, nullptr);
    On("skeleton_bone_state_set", {String("lower"), R(map)});
    EXPECT_EQ(hero->GetSkeletonInstance()->skeleton->FindBone("lower")->x, 5);

    // The colour's outer bytes differ, so swapping red and blue on the way in or out would show up
    // as 0xFFFF00. The alpha of 0.5 is exact in binary and can be compared without a tolerance.
    ASSERT_EQ(On("skeleton_slot_colour_set", {String("upper"), R(0x00FFFF), R(0.5)}), 1);
    EXPECT_EQ(On("skeleton_slot_colour_get", {String("upper")}), 0x00FFFF);
    EXPECT_EQ(On("skeleton_slot_alpha_get", {String("upper")}), 0.5);
    // -1 lies outside the range of colours, so an unknown slot cannot be taken for a black one.
    EXPECT_EQ(On("skeleton_slot_colour_get", {String("noslot")}), -1);

    const int32_t list = DsList_Create();
    ASSERT_EQ(On("skeleton_slot_data_instance", {R(list)}), 1);
    const std::vector<std::string> entries = ListTexts(list);
    ASSERT_EQ(entries.size(), 5u);
    // Item 1 of the list is itself the index of a ds_map that describes a slot, so reading the
    // attachment's name takes a second lookup.
    const int32_t first = int32_t(DsList_FromIndex(list)->GetItem(1)->real);
    RValue attachment = String("attachment");
    EXPECT_STREQ(RValueStringText(&DsMap_FromIndex(first)->Find(&attachment)->value), "upper");
}

TEST_F(SkeletonBuiltins, ListBuiltinsNameTheDataAndReportABitmapSprite)
{
    const int32_t list = DsList_Create();
    EXPECT_EQ(Number("skeleton_animation_list", {R(Arm), R(list)}), 1);
    // The names are expected in exactly this order, so a builtin that sorted them or changed their
    // order would fail.
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"walk", "wave"}));
    // The same list is used again, and it is emptied so that the next comparison sees only the
    // bones.
    DsList_FromIndex(list)->Clear();
    Number("skeleton_bone_list", {R(Arm), R(list)});
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"root", "upper", "lower"}));
    // The message usually opens with the builtin's own name, but skeleton_slot_data reports as
    // skeleton_slot_map. The test pins that text as it is.
    const struct {
        const char* builtin;
        const char* report;
    } reports[] = {{"skeleton_animation_list", "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_bone_list", "skeleton_bone_list: Sprite is not a Skeleton"},
        {"skeleton_slot_list", "skeleton_slot_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", "skeleton_slot_map: Sprite is not a Skeleton"}};
    for (const auto& r : reports) {
        const std::string printed = ErrorsOf([&] {
            // ErrorsShown lives only inside the lambda, so its effect ends with the one call being
            // captured.
            ErrorsShown shown;
            Call(r.builtin, {R(Strip), R(list)});
        });
        EXPECT_TRUE(Mentions(printed, r.report)) << printed;
    }
    const std::string missing = ErrorsOf([&] {
        ErrorsShown shown;
        // The sprite is a real skeleton here, so the list index 9999 is the only thing wrong and
        // the only thing that can be reported.
        Call("skeleton_skin_list", {R(Arm), R(9999)});
    });
    EXPECT_TRUE(Mentions(missing, "Data structure with index does not exist.")) << missing;
}

TEST_F(SkeletonBuiltins, BoundsAndTheSlotsUnderAPointOfAMirroredSkeleton)
{
    // Hero stands where the skeleton is drawn, so that points given around (100, 100) mean the
    // same place to both.
    hero->x = 100;
    hero->y = 100;
    Call("draw_skeleton", {R(Arm), String("wave"), String("default"), R(0), R(100), R(100), R(1), R(1), R(0), R(0xFFFFFF), R(1)}, hero);
    EXPECT_EQ(On("skeleton_get_num_bounds", {}), 1);
    const RValue bounds = Call("skeleton_get_bounds", {R(0)}, hero);
    // Ten elements are the point count, the name and then two coordinates for each of the 4
    // points: 2 + 4 * 2. A bound that does not exist answers just two elements.
    ASSERT_EQ(ArrayValueLength(&bounds), 10);
    EXPECT_EQ(bounds.array->elements[0].real, 4);
    EXPECT_STREQ(RValueStringText(&bounds.array->elements[1]), "hitbox");
    const RValue missing = Call("skeleton_get_bounds", {R(1)}, hero);
    EXPECT_EQ(ArrayValueLength(&missing), 2);
    const RValue box = Call("skeleton_get_minmax", {}, hero);
    ASSERT_EQ(ArrayValueLength(&box), 4);
    // Elements 0 and 2 are the two ends of the box on one axis, so their difference is the extent,
    // which does not depend on where hero stands.
    EXPECT_EQ(box.array->elements[2].real - box.array->elements[0].real, 56);

    const int32_t list = DsList_Create();
    // The tested point is mirrored together with the skeleton: x is 102 at scale 1 and 98 at scale
    // -1. The hitbox must be found in both cases, which needs the instance's scale to be taken
    // into account.
    for (const float xScale : {1.0f, -1.0f}) {
        hero->imageXScale = xScale;
        Call("skeleton_find_slot", {R(100 + 2 * xScale), R(100), R(list)}, hero);
        const std::vector<std::string> slots = ListTexts(list);
        EXPECT_NE(std::find(slots.begin(), slots.end(), "hitbox"), slots.end()) << "x scale " << xScale;
    }
}

TEST_F(SkeletonBuiltins, DrawBuiltinsOfABitmapSpriteDrawNothing)
{
    for (const char* name : {"draw_skeleton", "draw_skeleton_time", "draw_skeleton_instance"}) {
        // All three builtins get the same eleven arguments. With a bitmap sprite as the first one,
        // each answers -1.
        EXPECT_EQ(Number(name, {R(Strip), String("walk"), String("default"), R(0), R(0), R(0), R(1), R(1), R(0), R(0), R(1)}), -1);
    }
    testing::internal::CaptureStdout();
    // The number matches no instance, and the report must repeat it. The report says
    // skeleton_draw_instance although the builtin is called draw_skeleton_instance.
    Call("draw_skeleton_instance", {R(123456), String("walk"), String("default"), R(0), R(0), R(0), R(1), R(1), R(0), R(0), R(1)});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Mentions(printed, "skeleton_draw_instance: could not find specified instance 123456")) << printed;
}

namespace {

// The sprite an event handler deletes, as game code in other event 59 may.
int32_t DeletedByEvent = -1;
// Shared by the three event handlers below, so each test that installs one sets it to 0 first.
int32_t EventsSeen = 0;
// The sink calls this while a draw is still running. The sprite is deleted through the builtin
// table, as a script would do it, so the record being drawn is freed before its Draw returns.
void DeleteOnEvent(CInstance*, const char*, int32_t, int32_t, float, const char*)
{
    ++EventsSeen;
    RValue argument = RValue_Real(DeletedByEvent);
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    BuiltinFunctions.entries[Builtin_FindIndex("sprite_delete")].function(result, nullptr, nullptr, 1, &argument);
}

}  // namespace

TEST_F(SkeletonBuiltins, DeletingAShownSkeletalSpriteLeavesNoInstancePosingFromItsRecord)
{
    Call("draw_skeleton", {R(Arm), String("walk"), String("default"), R(0), R(0), R(0), R(1), R(1), R(0), R(0xFFFFFF), R(1)}, hero);
    ASSERT_NE(hero->skeletonInstance, nullptr);
    // Deleting the sprite must also drop the skeleton instances posed from it, since they refer to
    // data that belongs to the sprite's record.
    Number("sprite_delete", {R(Arm)});
    EXPECT_EQ(hero->skeletonInstance, nullptr);
    // Every skeleton builtin now finds no skeleton state and answers its default.
    EXPECT_EQ(On("skeleton_animation_get_frame", {R(0)}), -1);
    // A precise collision test would need the skeleton too. With the sprite gone it must answer
    // false without reaching for the freed record.
    EXPECT_FALSE(hero->CollidePoint(0, 0, true));
}

TEST_F(SkeletonBuiltins, AnEventThatDeletesTheSpriteDuringADrawEndsTheDrawSafely)
{
    // The sprite is looked up before the draws because the handler deletes it, after which the
    // index finds nothing.
    CSprite* sprite = Sprite_GetByIndex(Arm);
    ASSERT_NE(hero->GetSkeletonInstance(), nullptr);
    DeletedByEvent = Arm;
    EventsSeen = 0;
    Skeleton_SetEventSink({.animationEvent = DeleteOnEvent});
    CInstance* saved = SkeletonDrawInstance;
    // This global makes Draw pose hero's own skeleton, which keeps its track from one draw to the
    // next. The old value is put back after the draws.
    SkeletonDrawInstance = hero;
    CSkeletonSprite* record = sprite->skeleton;
    // The first draw only sets the starting frame. The event needs a second draw at a later frame,
    // so that the span from 0 to 10 contains the key. After that second draw the record is gone
    // and may not be used.
    record->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    record->Draw(10, 0, 0, 1, 1, 0, 0xFFFFFF, 1);  // crosses the "step" key at 7.5 frames
    SkeletonDrawInstance = saved;
    // An empty sink goes in before the checks, so that no later test calls this handler.
    Skeleton_SetEventSink({});
    // Exactly one event is expected, as the other "step" key at frame 22.5 lies beyond frame 10.
    EXPECT_EQ(EventsSeen, 1);
    EXPECT_EQ(hero->skeletonInstance, nullptr);
    EXPECT_EQ(Sprite_GetByIndex(Arm), nullptr) << "the sprite and its record are freed";
}

namespace {

// Handlers of other event 59 that change what is being posed: the instance's sprite (which
// disposes its skeleton) or its animation (which replaces the track being applied).
CInstance* EventInstance = nullptr;
// The instance passed in is remembered so that the test can check that the sink names the one
// being drawn. The sprite change then disposes that instance's skeleton while it is still being
// posed.
void ChangeSpriteOnEvent(CInstance* instance, const char*, int32_t, int32_t, float, const char*)
{
    ++EventsSeen;
    EventInstance = instance;
    instance->SetSpriteIndex(Strip);
}

// The animation is changed through the builtin table, with the event's instance as both self and
// other. The string made for the name belongs to this function, so it is freed after the call.
void ChangeAnimationOnEvent(CInstance* instance, const char*, int32_t, int32_t, float, const char*)
{
    ++EventsSeen;
    RValue name{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueSetString(&name, "wave");
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    BuiltinFunctions.entries[Builtin_FindIndex("skeleton_animation_set")].function(result, instance, instance, 1, &name);
    RValueFree(&name);
}

}  // namespace

// Under the address sanitizer these show that nothing posed or drawn after the event touches the
// skeleton the event replaced.
TEST_F(SkeletonBuiltins, AnEventThatChangesTheSpriteDuringADrawLeavesTheOldSkeletonUnused)
{
    EventsSeen = 0;
    Skeleton_SetEventSink({.animationEvent = ChangeSpriteOnEvent});
    CInstance* saved = SkeletonDrawInstance;
    SkeletonDrawInstance = hero;
    // Only hero's sprite changes in this test and the sprite itself stays loaded, so the record
    // can be drawn once more after the event.
    CSkeletonSprite* record = Sprite_GetByIndex(Arm)->skeleton;
    record->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    record->Draw(10, 0, 0, 1, 1, 0, 0xFFFFFF, 1);  // crosses the "step" key at 7.5 frames
    EXPECT_EQ(EventsSeen, 1);
    EXPECT_EQ(EventInstance, hero);
    // The sink is cleared before the third draw, so that draw cannot call the handler again.
    Skeleton_SetEventSink({});
    record->Draw(12, 0, 0, 1, 1, 0, 0xFFFFFF, 1);  // a temporary skeleton now
    SkeletonDrawInstance = saved;
    EXPECT_EQ(hero->spriteIndex, Strip);
    EXPECT_EQ(hero->skeletonInstance, nullptr);
}

TEST_F(SkeletonBuiltins, AnEventThatSetsANewAnimationDuringADrawPlaysItFromTheNextPose)
{
    EventsSeen = 0;
    Skeleton_SetEventSink({.animationEvent = ChangeAnimationOnEvent});
    CInstance* saved = SkeletonDrawInstance;
    SkeletonDrawInstance = hero;
    CSkeletonSprite* record = Sprite_GetByIndex(Arm)->skeleton;
    // Frame 0 starts the walk, and frame 10 fires the event, which puts "wave" on the track in the
    // middle of the draw. Frame 11 is the first pose taken from the new animation, so it would
    // show whether the switch had been lost.
    record->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    record->Draw(10, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    record->Draw(11, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    SkeletonDrawInstance = saved;
    Skeleton_SetEventSink({});
    EXPECT_EQ(EventsSeen, 1);  // "wave" keys no events
    ASSERT_NE(hero->GetSkeletonInstance(), nullptr);
    EXPECT_EQ(hero->GetSkeletonInstance()->GetTrackAnimationName(0), "wave");
}

TEST_F(SkeletonBuiltins, ASkinObjectOfAReplacedRecordIsNotShown)
{
    RValue names{};
    CreateArray(&names, 0);
    RValue blue = String("blue");
    Array_PushValue(names.array, &blue);
    kept.push_back(names);
    const RValue skin = Call("skeleton_skin_create", {String("mine"), names}, hero);
    ASSERT_EQ(RValueKind(&skin), ValueKind_Object);
    // This instance belongs to no sprite record but shares hero's skeleton data. The data
    // therefore matches the skin, and only the record can be the ground for refusing it.
    CSkeletonInstance other(nullptr);
    other.InitFromData(hero->GetSkeletonInstance()->data);
    other.SetSkin(static_cast<CSkeletonSkin*>(skin.object));  // made from no record: refused
    // A refused skin leaves the one shown before it in place.
    EXPECT_EQ(other.GetSkinName(), "default");
}

// The collector's thread may not release a kit skin: the main thread does at the hand-off, so a
// dropped skin lets go of the data's attachments without waiting for a later skeleton call.
TEST_F(SkeletonBuiltins, ASkinObjectTheCollectorThreadFreesLetsGoOfItsAttachmentsAtTheHandOff)
{
    const skel::Skin* blue = hero->GetSkeletonInstance()->data->FindSkin("blue");
    ASSERT_NE(blue, nullptr);
    ASSERT_FALSE(blue->attachments.empty());
    // A skin object made from "blue" shares this attachment instead of copying it, so the
    // attachment's reference count shows whether the object still exists.
    const skel::Attachment* shared = blue->attachments.begin()->second;
    // The count is taken before the skin object is made; the later checks are relative to it and
    // do not depend on how many holders the data has.
    const int32_t references = shared->references;
    RValue names{};
    CreateArray(&names, 0);
    RValue blueName = String("blue");
    Array_PushValue(names.array, &blueName);
    kept.push_back(names);
    Call("skeleton_skin_create", {String("mine"), names}, hero);
    kept.pop_back();  // the skin object: nothing holds it now
    // Dropping the object from kept frees nothing by itself. The extra reference remains until the
    // collector has run.
    EXPECT_EQ(shared->references, references + 1);
    GcAddRoot(hero);  // the fixture frees its instances itself
    // The order matters: thread frees are switched on before the collection, the wait lets the
    // thread finish, and only then does the main thread release what was deferred to it. The count
    // is checked after that last step.
    GcSetThreadFrees(true);
    GC_Collect(4);
    GcWaitForThread();
    GcProcessDeferredFrees();
    GcRemoveRoot(hero);
    EXPECT_EQ(shared->references, references);
}

TEST_F(SkeletonBuiltins, ACopyCarriesSkinObjectCustomAttachmentsSlotAttachmentsAndMixes)
{
    RValue names{};
    CreateArray(&names, 0);
    RValue blue = String("blue");
    Array_PushValue(names.array, &blue);
    kept.push_back(names);
    // The skin object, the custom attachment, the slot and the mix are all set on hero first, so
    // that a single copy has to carry all four.
    const RValue skin = Call("skeleton_skin_create", {String("mine"), names}, hero);
    On("skeleton_skin_set", {skin});
    // Frame 7 of the three-frame sprite is its frame 1, 8 texels into the 64-texel page.
    On("skeleton_attachment_create", {String("patch"), R(Strip), R(7), R(0), R(0), R(1), R(1), R(0)});
    On("skeleton_attachment_set", {String("lower"), String("patch")});
    On("skeleton_animation_mix", {String("walk"), String("wave"), R(0.5)});
    CSkeletonInstance* source = hero->GetSkeletonInstance();
    ASSERT_EQ(source->customAttachments.size(), 1u);
    EXPECT_FLOAT_EQ(source->customAttachments[0].attachment->region->u, 8.0f / 64);

    CSkeletonInstance copy;
    copy.CopyFrom(*source);
    EXPECT_EQ(copy.GetSkinName(), "mine");
    // The copy shows the same skin object and does not duplicate it, so the count rises to 2, one
    // for each skeleton.
    EXPECT_EQ(static_cast<CSkeletonSkin*>(skin.object)->useCount, 2);
    ASSERT_EQ(copy.customAttachments.size(), 1u);
    // Custom attachments belong to one instance, so the copy needs its own. If both held the same
    // pointer, destroying it on one would pull it from under the other.
    EXPECT_NE(copy.customAttachments[0].attachment, source->customAttachments[0].attachment);
    EXPECT_EQ(copy.GetSlotAttachment("lower"), "patch");
    // Comparing names is not enough. The slot must point to the copy's own attachment, because one
    // copied blindly would still point into the source.
    EXPECT_EQ(copy.skeleton->FindSlot("lower")->attachment, copy.customAttachments[0].attachment);
    // The mix is looked up with the animations of the copy's own data, so it must have been stored
    // under the same pair.
    EXPECT_EQ(copy.stateData->GetMix(copy.data->FindAnimation("walk"), copy.data->FindAnimation("wave")), 0.5f);
}
