// The texture and texture-group builtins: readiness, prefetch and flush of a texture or a whole
// group, the lists a group holds, loading and unloading dynamic groups, their status, the loading
// mode and the texture debug level. A string names a group; any other value is a texture id.
// Missing groups and sprites are only reported on the console.
#include "core/builtins/builtin_arguments.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/state/builtin_values.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/texture_groups.h"
#include "gfx/textures/texture_load_manager.h"
#include "gfx/textures/texture_table.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "sprites/table/sprite_table.h"

#include <vector>

namespace {

// Result of a load or unload that the load manager accepted; the status builtin gives its own
// numbers instead.
constexpr double Done = 0;
// Most builtins here store this first, so each early return leaves -1 behind. Prefetch, flush, set
// mode and debug messages give it on every path, so from those it says nothing about success.
constexpr double GroupRefused = -1;

// Reads the first argument without looking at the count, so a caller that may run with no
// arguments has to test argc first, as F_TextureGroupLoad does.
bool NamesGroup(const RValue* args) { return RValueKind(&args[0]) == ValueKind_String; }

// The group the first argument names, with its index; null after the builtin's not-found line.
TextureGroup* NamedGroup(const RValue* args, const char* builtin, int32_t* index)
{
    const char* name = ArgString(args, 0);
    // Callers that need only the group itself pass a null index; the others start theirs at -1 and
    // use it only after a group was found.
    TextureGroup* group = TextureGroup_Find(name, index);
    if (group == nullptr) DebugConsolePrintf("%s(): Texture group %s not found\n", builtin, name);
    return group;
}

bool IsReady(int32_t textureId)
{
    const TextureEntry* entry = GR_Texture_GetEntry(textureId);
    // The order of the tests matters: the entry and its native texture must be known to exist
    // before the flags are read. A borrowed entry never counts as ready.
    return entry != nullptr && !entry->borrowed && entry->native != nullptr &&
           (entry->native->flags & D3DTextureFlag_Fetched) != 0;
}

// The texture's own entry when it is there to prefetch, after the residency check has asked for it.
TextureEntry* PrefetchedEntry(int32_t textureId)
{
    TextureEntry* entry = GR_Texture_Get(textureId, true, true, false, false);
    if (entry == nullptr || entry->borrowed) return nullptr;
    // An entry without a native texture is still returned, though nothing was prefetched, so the
    // caller can go on to update the status of its group.
    if (entry->native != nullptr) D3DTexture_Prefetch(entry->native);
    return entry;
}

void FlushEntry(int32_t textureId)
{
    TextureEntry* entry = GR_Texture_GetEntry(textureId);
    // Borrowed entries are left alone, as in PrefetchedEntry, so flushing one id does not touch a
    // texture that its entry only borrows.
    if (entry != nullptr && !entry->borrowed && entry->native != nullptr) D3DTexture_Flush(entry->native);
}

void F_TextureIsReady(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Stays 0 for an unknown group, so a script sees the same answer as for a group that is still
    // loading.
    result = RValue_Real(0);
    if (!NamesGroup(args)) return void(result = RValue_Real(IsReady(ArgInt32(args, 0)) ? 1 : 0));
    const TextureGroup* group = NamedGroup(args, "texture_is_ready", nullptr);
    if (group == nullptr) return;
    bool ready = true;
    // Once one texture is not ready, the && skips IsReady for the rest. With three textures of
    // which the second is missing, ready goes true, false, false and the third is not looked up.
    // An empty group comes out as ready.
    for (int32_t textureId : group->textures) ready = ready && IsReady(textureId);
    result = RValue_Real(ready ? 1 : 0);
}

void F_TexturePrefetch(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(GroupRefused);
    if (!NamesGroup(args)) {
        // For a single texture the group index comes from its entry, since no name was looked up;
        // a null entry has no group to update.
        if (const TextureEntry* entry = PrefetchedEntry(ArgInt32(args, 0)); entry != nullptr) {
            TextureGroup_UpdateStatus(entry->group);
        }
        return;
    }
    int32_t index = -1;
    const TextureGroup* group = NamedGroup(args, "texture_prefetch", &index);
    if (group == nullptr) return;
    // The returned entries are ignored because they all belong to the named group, whose status is
    // then updated once after the loop and not once per texture.
    for (int32_t textureId : group->textures) PrefetchedEntry(textureId);
    TextureGroup_UpdateStatus(index);
}

void F_TextureFlush(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(GroupRefused);
    if (!NamesGroup(args)) {
        const int32_t textureId = ArgInt32(args, 0);
        // Loading is cancelled before the flush, so the flush is the last thing done to the
        // texture here. The group path below keeps the same order: the whole group is cancelled
        // before its first texture is flushed.
        TextureLoadManager::CancelTexture(textureId, true);
        return FlushEntry(textureId);
    }
    int32_t index = -1;
    const TextureGroup* group = NamedGroup(args, "texture_flush", &index);
    if (group == nullptr) return;
    TextureLoadManager::CancelGroup(index, true);
    for (int32_t textureId : group->textures) FlushEntry(textureId);
}

// One of the group's four lists as a new array; an unknown name gives an empty one.
void GroupList(RValue& result, int argc, RValue* args, const char* builtin, std::vector<int32_t> TextureGroup::*list)
{
    // A wrong count gives the number -1 and not an array, so the result type differs from that of
    // an unknown name.
    if (argc != 1) {
        result = RValue_Real(GroupRefused);
        return ScriptError("%s() - needs the name of the texture group", builtin);
    }
    // Looked up directly and not through NamedGroup, so the not-found line is not printed here.
    const TextureGroup* group = TextureGroup_Find(ArgString(args, 0), nullptr);
    // One branch is a temporary, so the conditional yields a temporary vector in both cases: a
    // found group's list is copied. Binding it to the const reference keeps it alive until the
    // array has been built.
    const std::vector<int32_t>& values = group != nullptr ? group->*list : std::vector<int32_t>{};
    BuiltinResult_RealArray(result, values.data(), int32_t(values.size()));
}

void F_TextureGroupGetTextures(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The pointer to member picks the list; that and the name for the message are all in which the
    // four list builtins differ.
    GroupList(result, argc, args, "texturegroup_get_textures", &TextureGroup::textures);
}

void F_TextureGroupGetSprites(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    GroupList(result, argc, args, "texturegroup_get_sprites", &TextureGroup::sprites);
}

void F_TextureGroupGetFonts(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    GroupList(result, argc, args, "texturegroup_get_fonts", &TextureGroup::fonts);
}

void F_TextureGroupGetTilesets(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    GroupList(result, argc, args, "texturegroup_get_tilesets", &TextureGroup::tilesets);
}

void F_TextureGroupLoad(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(GroupRefused);
    int32_t index = -1;
    // The tests run left to right: the count guards the read of the first argument, and the kind
    // test keeps a number from being looked up as a group name.
    if (argc < 1 || !NamesGroup(args) || NamedGroup(args, "texturegroup_load", &index) == nullptr) return;
    // Fetching is the default: a call with only the name gives true, and only a second argument
    // that reads as false turns it off.
    const bool fetch = argc < 2 || ArgBool(args, 1);
    // When the manager returns false, the -1 from above stands.
    if (TextureLoadManager::LoadGroup(index, fetch, TextureLoadManager::asynchronous)) result = RValue_Real(Done);
}

void F_TextureGroupUnload(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(GroupRefused);
    int32_t index = -1;
    if (!NamesGroup(args) || NamedGroup(args, "texturegroup_unload", &index) == nullptr) return;
    if (TextureLoadManager::UnloadGroup(index)) result = RValue_Real(Done);
}

void F_TextureGroupGetStatus(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(GroupRefused);
    int32_t index = -1;
    if (!NamesGroup(args) || NamedGroup(args, "texturegroup_get_status", &index) == nullptr) return;
    // A negative status means that none could be determined; it is reported on the console and the
    // script gets -1. Zero and above are passed on unchanged.
    const int32_t status = TextureGroup_GetStatus(index);
    if (status < 0) {
        return DebugConsolePrintf("texturegroup_get_status(): Status of texture group %s cannot be determined\n",
            ArgString(args, 0));
    }
    result = RValue_Real(status);
}

void F_TextureGroupSetMode(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(GroupRefused);
    // The sense is inverted: true from the script switches implicit loading off. Each argument is
    // optional, and one left out keeps its setting as it was.
    if (argc >= 1) TextureLoadManager::implicitLoading = !ArgBool(args, 0);
    // The texture-group view takes the whole overlay word, hiding whatever else it showed.
    if (argc >= 2) DebugOverlay_Flags = ArgBool(args, 1) ? uint32_t{DebugOverlayFlag_TextureGroups} : 0u;
    if (argc < 3) return;
    int32_t sprite = ArgInt32(args, 2);
    if (!Sprite_IndexValid(sprite)) {
        DebugConsolePrintf("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n", sprite);
        // The bad index is replaced before the store below, so defaultSprite holds either a sprite
        // that existed at the time of the call or -1.
        sprite = -1;
    }
    TextureLoadManager::defaultSprite = sprite;
}

void F_TextureDebugMessages(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Sets one level shared by the whole program, not one for a group or texture.
    TextureDebugLevel = ArgInt32(args, 0);
    result = RValue_Real(GroupRefused);
}

// Load and set mode have -1 where the others have a count; they are the two that take optional
// arguments and test argc for them.
constexpr ResourceBuiltin TextureGroupRows[] = {
    {"texture_is_ready", F_TextureIsReady, 1, true},
    {"texture_prefetch", F_TexturePrefetch, 1, true},
    {"texture_flush", F_TextureFlush, 1, true},
    {"texturegroup_get_textures", F_TextureGroupGetTextures, 1, true},
    {"texturegroup_get_sprites", F_TextureGroupGetSprites, 1, true},
    {"texturegroup_get_fonts", F_TextureGroupGetFonts, 1, true},
    {"texturegroup_get_tilesets", F_TextureGroupGetTilesets, 1, true},
    {"texturegroup_load", F_TextureGroupLoad, -1, true},
    {"texturegroup_unload", F_TextureGroupUnload, 1, true},
    {"texturegroup_get_status", F_TextureGroupGetStatus, 1, true},
    {"texturegroup_set_mode", F_TextureGroupSetMode, -1, true},
    {"texture_debug_messages", F_TextureDebugMessages, 1, true},
};

}  // namespace

// The table and its functions are local to the unnamed namespace; this object is what other code
// uses to reach them.
const ResourceRows TextureGroupBuiltins = TextureGroupRows;
