// The tag builtins: scripts tag assets, untag them and ask which assets carry which tags. An asset
// is given by name (looked up over every kind) or by index with its type; the tag manager keeps
// keys, and names are looked up here. An asset that no key can name (an unknown name, an index
// or type out of range) has no tags and takes none.
#include "core/arrays/array_results.h"
#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "shell/asset_builtins/asset_lookup.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "sprites/tags/tag_manager.h"

#include <memory>
#include <string>

namespace {

// The tag list argument, freed with the call; its texts are the argument's own.
struct TextList {
    const char** texts = nullptr;
    int32_t count = 0;

    TextList(const RValue* args, int32_t i, const char* listName) { texts = ArgStringList(args, i, listName, &count); }
    ~TextList() { MemoryManager_Free(texts); }
    TextList(const TextList&) = delete;
    TextList& operator=(const TextList&) = delete;
    bool Valid() const { return texts != nullptr; }
};

// How a builtin reads its asset: the argument count without the type, the builtin's name in its
// messages and the name its list messages give.
struct TagCall {
    const char* messageName;
    const char* listName;
    int32_t countWithoutType;
};

enum class AssetArg { Refused, Unnamed, Keyed };

// Checks the argument count (the type may follow) and resolves the asset: Refused after a wrong
// count or a missing type (reported), Unnamed for an asset no key can name.
AssetArg ArgAsset(const TagCall& call, int argc, const RValue* args, uint32_t* key)
{
    if (argc != call.countWithoutType && argc != call.countWithoutType + 1) {
        ScriptError("%s() - wrong number of arguments", call.messageName);
        return AssetArg::Refused;
    }
    int32_t index = -1;
    int32_t type = AssetType_None;
    if (RValueKind(&args[0]) == ValueKind_String) {
        index = Asset_FindByName(RValueStringText(&args[0]), &type);
    } else {
        // The type is read only when given: calls do not check the count against the registered one.
        if (argc == call.countWithoutType) {
            ScriptError("%s() - asset type argument is required", call.messageName);
            return AssetArg::Refused;
        }
        index = ArgInt32(args, 0);
        type = ArgInt32(args, call.countWithoutType);
    }
    return TagManager_MakeKey(index, type, key) ? AssetArg::Keyed : AssetArg::Unnamed;
}

template <bool (*Change)(uint32_t, const char* const*, int32_t), const TagCall& call>
void F_ChangeTags(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(0);
    uint32_t key = 0;
    const AssetArg asset = ArgAsset(call, argc, args, &key);
    if (asset == AssetArg::Refused) return;
    const TextList tags(args, 1, call.listName);
    if (asset == AssetArg::Keyed && tags.Valid()) result = RValue_Real(Change(key, tags.texts, tags.count) ? 1 : 0);
}

bool HasAll(uint32_t key, const char* const* texts, int32_t count) { return TagManager_HasTags(key, texts, count, true); }
bool HasAny(uint32_t key, const char* const* texts, int32_t count) { return TagManager_HasTags(key, texts, count, false); }

constexpr TagCall AddCall{"asset_add_tags", "asset_add_tags", 2};
constexpr TagCall RemoveCall{"asset_remove_tags", "asset_remove_tags", 2};
constexpr TagCall HasCall{"asset_has_tag", "asset_has_tag", 2};
constexpr TagCall HasAnyCall{"asset_has_any_tag", "asset_has_tag", 2};
constexpr TagCall ClearCall{"asset_clear_tags", "asset_clear_tags", 1};
constexpr TagCall GetCall{"asset_get_tags", "asset_get_tags", 1};

void AppendText(RValue& array, const char* text)
{
    RValue element{};
    RValueSetString(&element, text);
    ArrayAppend(&array, &element);
    RValueFree(&element);
}

void F_AssetClearTags(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(0);
    uint32_t key = 0;
    if (ArgAsset(ClearCall, argc, args, &key) == AssetArg::Keyed) result = RValue_Real(TagManager_ClearTags(key) ? 1 : 0);
}

void F_AssetGetTags(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CreateArray(&result, 0);
    uint32_t key = 0;
    if (ArgAsset(GetCall, argc, args, &key) != AssetArg::Keyed) return;
    for (const char* tag : TagManager_GetTags(key)) AppendText(result, tag);
}

void F_TagGetAssetIds(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CreateArray(&result, 0);
    if (argc != 2) return ScriptError("tag_get_asset_ids() - wrong number of arguments");
    const TextList tags(args, 0, "tag_get_asset_ids");
    const int32_t type = ArgInt32(args, 1);
    if (!tags.Valid()) return;
    for (uint32_t key : TagManager_GetAssetKeys(tags.texts, tags.count, type)) {
        const RValue index = RValue_Real(TagKey_Index(key));
        ArrayAppend(&result, &index);
    }
}

// Assets without a name (sequences and curves made at run time) are left out.
void F_TagGetAssets(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CreateArray(&result, 0);
    if (argc != 1) return ScriptError("tag_get_assets() - wrong number of arguments");
    const TextList tags(args, 0, "tag_get_assets");
    if (!tags.Valid()) return;
    for (uint32_t key : TagManager_GetAssetKeys(tags.texts, tags.count, -1)) {
        if (const char* name = Asset_GetName(TagKey_Index(key), TagKey_Type(key))) AppendText(result, name);
    }
}

constexpr ResourceBuiltin TagRows[] = {
    {"tag_get_asset_ids", F_TagGetAssetIds, 2, false},
    {"tag_get_assets", F_TagGetAssets, 1, false},
    {"asset_get_tags", F_AssetGetTags, 1, false},
    {"asset_add_tags", F_ChangeTags<TagManager_AddTags, AddCall>, 2, false},
    {"asset_remove_tags", F_ChangeTags<TagManager_RemoveTags, RemoveCall>, 2, false},
    {"asset_has_tags", F_ChangeTags<HasAll, HasCall>, 2, false},
    {"asset_has_any_tag", F_ChangeTags<HasAny, HasAnyCall>, 2, false},
    {"asset_clear_tags", F_AssetClearTags, 1, false},
};

}  // namespace

const ResourceRows TagBuiltins = TagRows;
