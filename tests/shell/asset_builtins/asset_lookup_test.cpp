// Asset lookup by name over every kind of a builder-made game, asset names by index and type,
// the text-list argument, and the resource module's registration order.
#include "asset_test_support.h"

#include "core/arrays/array_results.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "sequences/playback/sequence_manager.h"
#include "shell/asset_builtins/asset_lookup.h"
#include "shell/asset_builtins/resource_builtins.h"

#include "datafile/wav.h"

#include <array>
#include <optional>
#include <vector>

// Checks how asset names and asset indices turn into each other, how a script argument becomes a C
// list of strings, and which rows the resource module puts in the builtin table. Except for the
// argument-list test, the tests load a builder-made game first, since the game's runtime
// generation decides both the types reported and the builtins registered. Lookups by name go
// through the builtin table with Number, while Asset_GetName and ArgStringList are called
// directly. The sequence test bypasses the game data and points the global Sequences at its own
// table, which it must detach again before it returns. The registration tests join the name lists
// below in table order and compare them with what ModuleNames reads back.
class AssetLookup : public AssetBuiltinTest {};

TEST_F(AssetLookup, NamesResolveToTheFirstKindInTheSearchOrder)
{
    LoadGame(AssetGame());
    struct Case {
        const char* name;
        double index;
        double type;
    };
    // Script indices start at 100000, so the game's second script, "helper", gives 100001, while
    // the other kinds count from 0. A script is found both by its short name and by its compiled
    // one. The comparison is case-sensitive, so "Hero" misses, and a miss gives index -1 with
    // AssetType_None.
    const Case cases[] = {
        {"hero", 0, AssetType_Object},  // an object and a sprite of one name give the object
        {"spr_ball", 1, AssetType_Sprite},
        {"bg_sky", 0, AssetType_Tileset},
        {"move", 100000, AssetType_Script},  // stored as "vsl_Script_move"
        {"vsl_Script_move", 100000, AssetType_Script},
        {"helper", 100001, AssetType_Script},
        {"rm_two", 1, AssetType_Room},  // a shader of that name comes later in the order
        {"sh_glow", 0, AssetType_Shader},
        {"nothing", -1, AssetType_None},
        {"Hero", -1, AssetType_None},
    };
    // The index alone cannot show which kind was found: "hero" is object 0 and sprite 0, and
    // "rm_two" is room 1 and shader 1. Asking for the type of the same name settles it.
    for (const Case& c : cases) {
        EXPECT_EQ(Number("asset_get_index", {String(c.name)}), c.index) << c.name;
        EXPECT_EQ(Number("asset_get_type", {String(c.name)}), c.type) << c.name;
    }
}

TEST_F(AssetLookup, ABackgroundIsTypeFourWithoutTheNewRuntime)
{
    Game game = AssetGame();
    // Must be set before the load, which derives NewRuntime from the header. AssetGame returns a
    // fresh copy, so the other tests keep their generation.
    game.header.runtimeGeneration = 1;
    LoadGame(game);
    // The same "bg_sky" record reports AssetType_Tileset under the new runtime, so the check below
    // means something only with the flag off.
    ASSERT_FALSE(NewRuntime);
    EXPECT_EQ(Number("asset_get_type", {String("bg_sky")}), AssetType_Background);
}

TEST_F(AssetLookup, TwoSoundsOfOneNameGiveTheLaterOne)
{
    Game game = AssetGame();
    const std::vector<int16_t> silence(64);
    game.audioEntries = {datafile::AudioEntry{datafile::EncodeWav(1, 44100, silence)}};
    // Both sounds use audio entry 0, so one encoded WAV serves them. Only their positions, 0 and
    // 1, differ.
    game.sounds = {datafile::Sound{.name = "snd_beep", .audioEntry = 0}, datafile::Sound{.name = "snd_beep", .audioEntry = 0}};
    LoadGame(game);
    // The first match wins between kinds, but among sounds the last one does: index 1 comes back,
    // not 0.
    EXPECT_EQ(Number("asset_get_index", {String("snd_beep")}), 1);
    EXPECT_EQ(Number("asset_get_type", {String("snd_beep")}), AssetType_Sound);
}

TEST_F(AssetLookup, SequencesComeAfterEveryOtherKind)
{
    LoadGame(AssetGame());
    // Slot 0 stays null, so the search by name has to step over an empty slot before it reaches
    // index 1.
    std::array<CSequence*, 3> table{nullptr, new CSequence, new CSequence};
    table[1]->SetName("seq_door");
    // Shares its name with room 1, to show that the room is found before the sequence.
    table[2]->SetName("rm_two");
    // The global now points into this function's local array, so it holds only until the reset
    // below.
    Sequences = {table.data(), 3};
    EXPECT_EQ(Number("asset_get_index", {String("seq_door")}), 1);
    EXPECT_EQ(Number("asset_get_type", {String("seq_door")}), AssetType_Sequence);
    EXPECT_EQ(Number("asset_get_type", {String("rm_two")}), AssetType_Room);
    EXPECT_STREQ(Asset_GetName(1, AssetType_Sequence), "seq_door");
    EXPECT_EQ(Asset_GetName(0, AssetType_Sequence), nullptr);
    // Index 3 is one past the end of the three slots, whereas index 0 is inside the table but
    // empty. Both give a null name.
    EXPECT_EQ(Asset_GetName(3, AssetType_Sequence), nullptr);
    // Detached before the sequences are let go and the array leaves scope, so later lookups do not
    // follow stale pointers. The checks above are EXPECTs, which do not return early, so a failure
    // still gets here.
    Sequences = {};
    for (CSequence* sequence : table) {
        // Sequences are given up through Unroot, not delete. Slot 0 is null and has to be skipped.
        if (sequence != nullptr) sequence->Unroot();
    }
}

TEST_F(AssetLookup, CurvesComeAfterSequences)
{
    Game game = AssetGame();
    // The nullopt is a gap that keeps its slot: "curve_fade" therefore has index 1 and "rm_two"
    // index 2, and index 0 has no name.
    game.animCurves = {std::nullopt, datafile::AnimCurve{.name = "curve_fade"}, datafile::AnimCurve{.name = "rm_two"}};
    LoadGame(game);
    EXPECT_EQ(Number("asset_get_index", {String("curve_fade")}), 1);
    EXPECT_EQ(Number("asset_get_type", {String("curve_fade")}), AssetType_AnimCurve);
    EXPECT_EQ(Number("asset_get_type", {String("rm_two")}), AssetType_Room);
    // The room hides this curve from a search by name, yet its name can still be read by index and
    // type.
    EXPECT_STREQ(Asset_GetName(2, AssetType_AnimCurve), "rm_two");
    EXPECT_EQ(Asset_GetName(0, AssetType_AnimCurve), nullptr);
}

TEST_F(AssetLookup, NamesByIndexAndType)
{
    LoadGame(AssetGame());
    struct Case {
        int32_t index;
        int32_t type;
        const char* name;  // null: none
    };
    // Background and tileset are two type numbers for one table, so both give "bg_sky" here, even
    // though asset_get_type would answer only tileset for this game. A script stored as
    // "vsl_Script_move" is named without its prefix. An index past the end, a kind with no assets
    // and the type 13 all give null.
    const Case cases[] = {
        {0, AssetType_None, nullptr},   {0, 13, nullptr},          {0, AssetType_Background, "bg_sky"},
        {0, AssetType_Tileset, "bg_sky"}, {1, AssetType_Tileset, nullptr}, {2, AssetType_Object, "sidekick"},
        {1, AssetType_Sprite, "spr_ball"}, {100000, AssetType_Script, "move"}, {1, AssetType_Room, "rm_two"},
        {5, AssetType_Room, nullptr},   {0, AssetType_Path, nullptr}, {0, AssetType_Shader, "sh_glow"},
        {2, AssetType_Shader, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = Asset_GetName(c.index, c.type);
        if (c.name == nullptr) EXPECT_EQ(name, nullptr) << c.index << " of type " << c.type;
        else EXPECT_STREQ(name, c.name) << c.index << " of type " << c.type;
    }
}

TEST_F(AssetLookup, TextListArguments)
{
    RValue mixed{};
    // Three elements, each given as a number and a text: a text makes a string element, and a null
    // text makes the number one. The array is thus "red", 7, "blue".
    CreateMixedArray(&mixed, 3, 0.0, "red", 7.0, nullptr, 0.0, "blue");
    // The array outlives the case table and is freed in teardown, which goes through kept.
    kept.push_back(mixed);
    RValue numbers{};
    CreateArray(&numbers, 2, 1.0, 2.0);
    kept.push_back(numbers);
    RValue empty{};
    CreateArray(&empty, 0);
    kept.push_back(empty);
    // Guards the meaning of the empty case below: a null element pointer must be read as a list of
    // length 0, not as an argument of the wrong type.
    ASSERT_EQ(empty.array->elements, nullptr) << "an empty array has no element storage";
    struct Case {
        RValue argument;
        std::optional<std::vector<std::string>> texts;  // none: no list
        std::string printed;
    };
    // Elements that are not strings are left out without a message, so the array of 1 and 2 gives
    // a list with no texts, which is still not null. Only an argument that is neither string nor
    // array gives null and prints the error.
    const Case cases[] = {
        {String("one"), std::vector<std::string>{"one"}, ""},
        {mixed, std::vector<std::string>{"red", "blue"}, ""},
        {numbers, std::vector<std::string>{}, ""},
        {empty, std::vector<std::string>{}, ""},  // an empty array is a list of no text
        {R(4), std::nullopt, "tag_test: parameter 2 should be string or array of strings\n"},
    };
    for (const Case& c : cases) {
        // The tested value sits at position 1 behind a filler. The message counts from one and so
        // speaks of parameter 2.
        const RValue args[] = {R(0), c.argument};
        // Starts at -1 so that the later check for 0 proves the function wrote the count even when
        // it refused the argument.
        int32_t count = -1;
        testing::internal::CaptureStdout();
        const char** list = ArgStringList(args, 1, "tag_test", &count);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // An ASSERT, because the code below either builds a vector from the list or skips it,
        // depending on this answer.
        ASSERT_EQ(list != nullptr, c.texts.has_value()) << c.printed;
        if (list == nullptr) {
            EXPECT_EQ(count, 0);
            continue;
        }
        EXPECT_EQ(std::vector<std::string>(list, list + count), *c.texts);
        // The caller owns the list and returns it to the memory manager. The comparison above has
        // already copied its texts into strings.
        MemoryManager_Free(list);
    }
}

namespace {

// The module's rows as registered, from its first builtin on.
std::vector<std::string> ModuleNames(size_t count)
{
    std::vector<std::string> names;
    // If the first builtin is not registered, this is -1, the loop does not run, and the empty
    // result fails the comparison.
    const int32_t first = Builtin_FindIndex("sprite_exists");
    // Stops after count names or at the end of the table, whichever comes first. Rows that follow
    // the expected ones are not looked at, so a caller that wants to prove a builtin absent has to
    // search for it by name.
    for (int32_t i = first; i >= 0 && i < Function_Count() && names.size() < count; ++i)
        names.emplace_back(BuiltinFunctions.entries[i].name);
    return names;
}

// Registered for both runtime generations and first in the module. The order inside each of these
// lists matters, since the comparison goes position by position.
const std::vector<std::string> SpriteRows = {
    "sprite_exists", "sprite_get_name", "sprite_get_number", "sprite_get_width", "sprite_get_height",
    "sprite_get_xoffset", "sprite_get_yoffset", "sprite_get_bbox_mode", "sprite_get_bbox_left", "sprite_get_bbox_right",
    "sprite_get_bbox_top", "sprite_get_bbox_bottom", "sprite_collision_mask",
    "sprite_set_cache_size", "sprite_set_cache_size_ext", "font_set_cache_size", "sprite_get_tpe",
    "sprite_set_offset", "sprite_set_bbox_mode", "sprite_set_bbox", "sprite_set_alpha_from_sprite", "sprite_add",
    "sprite_create_from_surface", "sprite_add_from_surface", "sprite_replace", "sprite_save_strip", "sprite_delete",
    "sprite_duplicate", "sprite_assign", "sprite_merge", "sprite_save",
    "sprite_prefetch", "sprite_prefetch_multi", "sprite_flush", "sprite_flush_multi"};
// New runtime only; it falls between the sprite rows and the nine-slice rows, hence a list of its
// own.
const std::vector<std::string> SpriteSpeed = {"sprite_set_speed", "sprite_get_speed_type", "sprite_get_speed"};
const std::vector<std::string> NineSlice = {"sprite_get_nineslice", "sprite_set_nineslice", "sprite_nineslice_create"};
// New runtime only, as are the sequence and effect rows further down.
const std::vector<std::string> TextureGroupRows = {"texture_is_ready", "texture_prefetch", "texture_flush",
    "texturegroup_get_textures", "texturegroup_get_sprites", "texturegroup_get_fonts", "texturegroup_get_tilesets",
    "texturegroup_load", "texturegroup_unload", "texturegroup_get_status", "texturegroup_set_mode", "texture_debug_messages"};
// Present in both generations. It ends where the new runtime inserts its two viewport rows.
const std::vector<std::string> Always = {
    "font_exists", "font_get_name", "font_get_fontname", "font_get_size", "font_get_bold", "font_get_italic",
    "font_get_first", "font_get_last", "font_add_enable_aa", "font_add_get_enable_aa", "font_add", "font_add_sprite",
    "font_add_sprite_ext", "font_replace_sprite", "font_replace_sprite_ext", "font_delete",
    "script_exists", "script_get_name", "script_execute", "script_execute_ext",
    "path_exists", "path_get_name", "path_get_length", "path_get_kind", "path_get_closed", "path_get_precision",
    "path_get_number", "path_get_point_x", "path_get_point_y", "path_get_point_speed", "path_get_x", "path_get_y",
    "path_get_speed", "path_set_kind", "path_set_closed", "path_set_precision", "path_add", "path_duplicate",
    "path_assign", "path_append", "path_delete", "path_add_point", "path_insert_point", "path_change_point",
    "path_delete_point", "path_clear_points", "path_reverse", "path_mirror", "path_flip", "path_rotate",
    "path_rescale", "path_shift",
    "timeline_exists", "timeline_get_name", "timeline_add", "timeline_delete", "timeline_moment_clear",
    "timeline_clear", "timeline_moment_add", "timeline_moment_add_script", "timeline_size", "timeline_max_moment",
    "object_exists", "object_get_name", "object_get_sprite", "object_get_solid", "object_get_visible",
    "object_get_persistent", "object_get_mask", "object_get_parent", "object_get_physics", "object_is_ancestor",
    "object_set_sprite", "object_set_solid", "object_set_visible", "object_set_persistent", "object_set_mask",
    "object_set_parent", "object_add", "object_delete", "object_event_clear", "object_event_add",
    "room_exists", "room_get_name", "room_set_width", "room_set_height", "room_set_caption", "room_set_persistent",
    "room_set_background_color", "room_set_background_colour"};
const std::vector<std::string> SequenceRows = {"sequence_length", "sequence_fps", "sequence_loopmode",
    "sequence_name", "sequence_get_length", "sequence_get_fps", "sequence_get_loopmode", "sequence_get_name",
    "sequence_get_tracks", "sequence_track_get_name", "sequence_track_get_type", "sequence_track_get_animcurves",
    "sequence_track_get_numkeyframes", "sequence_track_get_keyframe", "sequence_track_get_tracks", "animcurve_get",
    "animcurve_get_channel", "animcurve_get_channel_index", "animcurve_channel_evaluate", "sequence_create",
    "sequence_destroy", "sequence_get", "sequence_exists", "animcurve_create", "animcurve_destroy", "animcurve_exists",
    "animcurve_channel_new", "animcurve_point_new", "sequence_keyframe_new", "sequence_keyframedata_new",
    "sequence_track_new", "sequence_get_objects", "sequence_instance_override_object"};
const std::vector<std::string> EffectRows = {"fx_create", "fx_get_name", "fx_get_parameter_names", "fx_get_parameter",
    "fx_get_parameters", "fx_get_single_layer", "fx_set_parameter", "fx_set_parameters", "fx_set_single_layer",
    "layer_set_fx", "layer_get_fx", "layer_clear_fx", "layer_enable_fx", "layer_fx_is_enabled"};
const std::vector<std::string> TagRows = {"tag_get_asset_ids", "tag_get_assets", "asset_get_tags", "asset_add_tags",
    "asset_remove_tags", "asset_has_tags", "asset_has_any_tag", "asset_clear_tags"};
// Present in both generations, but kept apart from Always because the viewport pair comes between
// them under the new runtime.
const std::vector<std::string> AlwaysAfterViewport = {"room_set_view_enabled", "room_add", "room_duplicate",
    "room_assign", "room_instance_add", "room_instance_clear"};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    // Appends the parts in the order given, so the argument order at the call is the table order
    // expected.
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST_F(AssetLookup, RegistrationFollowsTheModuleOrderWithTheNewRuntimeRows)
{
    LoadGame(AssetGame());
    const std::vector<std::string> expected =
        Joined({SpriteRows, SpriteSpeed, NineSlice, TextureGroupRows, Always, {"room_set_viewport", "room_get_viewport"}, AlwaysAfterViewport,
                {"room_get_camera", "room_set_camera", "asset_get_index", "asset_get_type"}, SequenceRows, EffectRows,
                TagRows});
    EXPECT_EQ(ModuleNames(expected.size()), expected);
    // The two spellings must share one function, not merely both exist.
    EXPECT_EQ(BuiltinFunctions.entries[Builtin_FindIndex("room_set_background_color")].function,
              BuiltinFunctions.entries[Builtin_FindIndex("room_set_background_colour")].function);
}

TEST_F(AssetLookup, RegistrationLeavesOutTheNewRuntimeRowsForOlderGames)
{
    Game game = AssetGame();
    game.header.runtimeGeneration = 1;
    LoadGame(game);
    // Compared with the new runtime, this lacks the sprite speed, texture group, viewport, camera,
    // sequence and effect rows. The remaining rows close up with no gaps in between.
    const std::vector<std::string> expected = Joined({SpriteRows, NineSlice, Always, AlwaysAfterViewport, {"asset_get_index", "asset_get_type"}, TagRows});
    EXPECT_EQ(ModuleNames(expected.size()), expected);
    // Searched for by name, because ModuleNames would not show the row if it were registered after
    // the expected ones.
    EXPECT_EQ(Builtin_FindIndex("room_get_camera"), -1);
}

TEST_F(AssetLookup, TheStubsAnswerZero)
{
    LoadGame(AssetGame());
    // Call starts the result as undefined and Number insists on a number, so a stub has to write
    // its 0 and cannot pass by doing nothing.
    for (const char* name : {"sprite_set_cache_size", "sprite_set_cache_size_ext", "font_set_cache_size", "sprite_get_tpe"})
        EXPECT_EQ(Number(name, {R(1), R(2), R(3)}), 0) << name;
}
