/*
 * Translates between asset names and the index and type pairs that scripts use. The forward search
 * walks a fixed list of finder functions, one for each name table, and stops at the first hit;
 * both script builtins here run that same search and each keeps a different half of its answer.
 * The reverse lookup needs no search, because the type picks the table. A separate helper unpacks
 * a script argument into a heap list of texts and shares no state with the lookups.
 */
#include "shell/asset_builtins/asset_lookup.h"

#include "audio/engine/sound_asset.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "draw/text/font_table.h"
#include "gfx/state/shaders.h"
#include "motion/paths/path_names.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/room.h"
#include "script/code/script.h"
#include "script/instances/object_table.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/timelines/timeline_names.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "sprites/table/sprite_table.h"

namespace {

// Asked at lookup time because SearchOrder is constexpr and cannot hold a number that depends on
// NewRuntime.
int32_t BackgroundType() { return NewRuntime ? AssetType_Tileset : AssetType_Background; }

struct AssetTable {
    // Must return a negative number for an unknown name, since the search takes anything from 0 up
    // as a hit.
    int32_t (*find)(const char* name);
    int32_t type;  // AssetType_Background stands for the background table under either number
};

// Where two kinds hold one name, the kind met first wins.
constexpr AssetTable SearchOrder[] = {
    {Object_FindByName, AssetType_Object},     {Sprite_Find, AssetType_Sprite},
    {Audio_FindSoundByName, AssetType_Sound},  {Background_Find, AssetType_Background},
    {Path_Find, AssetType_Path},         {Font_FindByName, AssetType_Font},
    {TimeLine_FindByName, AssetType_Timeline}, {Script_FindByName, AssetType_Script},
    {Room_FindByName, AssetType_Room},         {Shader_FindByName, AssetType_Shader},
    {Sequence_FindByName, AssetType_Sequence}, {CAnimCurveManager::FindByName, AssetType_AnimCurve},
};

void F_AssetGetIndex(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Only here because the search writes through the pointer on a hit without testing it; the
    // value is dropped.
    int32_t type = AssetType_None;
    result = RValue_Real(Asset_FindByName(ArgString(args, 0), &type));
}

void F_AssetGetType(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Preset because a miss leaves the variable as it was, so an unknown name answers -1.
    int32_t type = AssetType_None;
    Asset_FindByName(ArgString(args, 0), &type);
    result = RValue_Real(type);
}

constexpr ResourceBuiltin Rows[] = {
    {"asset_get_index", F_AssetGetIndex, 1, false},
    {"asset_get_type", F_AssetGetType, 1, false},
};

}  // namespace

const ResourceRows AssetLookupBuiltins = Rows;

int32_t Asset_FindByName(const char* name, int32_t* type)
{
    // With an object and a sprite both named "door", the object's index comes back with type 0 and
    // the sprite table is not asked.
    for (const AssetTable& table : SearchOrder) {
        const int32_t index = table.find(name);
        if (index < 0) continue;
        *type = table.type == AssetType_Background ? BackgroundType() : table.type;
        return index;
    }
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t type)
{
    // Most kinds test the index before asking for the name; sequences and animation curves hand
    // the index straight to their own tables.
    switch (type) {
    case AssetType_Object: return Object_IndexValid(index) ? ObjectHash_Find(index)->name : nullptr;
    case AssetType_Sprite: return Sprite_IndexValid(index) ? Sprite_GetName(index) : nullptr;
    case AssetType_Sound: return Audio_Exists(index) ? Audio_GetNameByIndex(index) : nullptr;
    case AssetType_Room: return Room_IndexValid(index) ? Room_GetName(index) : nullptr;
    case AssetType_Background:
    // Both numbers lead to the same table whatever NewRuntime says, so either one resolves in both
    // modes.
    case AssetType_Tileset: return Background_IndexValid(index) ? Background_GetName(index) : nullptr;
    case AssetType_Path: return Path_IndexValid(index) ? Path_GetName(index) : nullptr;
    case AssetType_Script: return Script_IndexValid(index) ? Script_GetName(index) : nullptr;
    case AssetType_Font: return Font_IndexValid(index) ? Font_GetName(index) : nullptr;
    case AssetType_Timeline: return TimeLine_IndexValid(index) ? TimeLine_GetName(index) : nullptr;
    case AssetType_Shader: return Shader_Exists(index) ? Shader_GetName(index) : nullptr;
    case AssetType_Sequence: return Sequence_GetName(index);
    case AssetType_AnimCurve: return CAnimCurveManager::GetName(index);
    default: return nullptr;
    }
}

const char** ArgStringList(const RValue* args, int32_t i, const char* builtinName, int32_t* count)
{
    *count = 0;
    const RValue& argument = args[i];
    if (RValueKind(&argument) == ValueKind_String) {
        // A single string still gets an allocated list, so the caller frees the result the same
        // way in both cases.
        auto** list = static_cast<const char**>(MM_Alloc(sizeof(const char*), true));
        list[0] = RValueStringText(&argument) ? RValueStringText(&argument) : "";
        *count = 1;
        return list;
    }
    if (RValueKind(&argument) != ValueKind_Array) {
        DebugConsolePrintf("%s: parameter %d should be string or array of strings\n", builtinName, i + 1);
        return nullptr;
    }
    const RefDynamicArrayOfRValue* array = argument.array;
    // An array with no element storage passes when its length is 0 and gives an empty list, not an
    // error.
    if (array == nullptr || (array->elements == nullptr && array->length > 0)) {
        DebugConsolePrintf("%s: array parameter %d invalid\n", builtinName, i + 1);
        return nullptr;
    }
    // At least one slot, so that an array holding no string still gives a list.
    const uint64_t slots = array->length > 0 ? uint64_t(array->length) : 1;
    // Sized for the worst case of all elements being strings. For ["a", 5, "b"] three slots are
    // allocated, the texts fill slots 0 and 1, and the count ends at 2, so read the count and not
    // the array's length.
    auto** list = static_cast<const char**>(MM_Alloc(sizeof(const char*) * slots, true));
    for (int32_t at = 0; at < array->length; ++at) {
        const RValue& element = array->elements[at];
        if (RValueKind(&element) != ValueKind_String) continue;
        // A string without text is stored as "", so no entry below the count is null.
        list[(*count)++] = RValueStringText(&element) ? RValueStringText(&element) : "";
    }
    return list;
}
