// Asset lookup across every asset kind: the asset type numbers, finding an asset by name in the
// module's fixed order of tables, an asset's name by index and type, and the text-list argument
// that builtins taking one tag or many share. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

enum AssetType : int32_t {
    AssetType_None = -1,
    AssetType_Object = 0,
    AssetType_Sprite = 1,
    AssetType_Sound = 2,
    AssetType_Room = 3,
    AssetType_Background = 4,  // reported while NewRuntime is off
    AssetType_Path = 5,
    AssetType_Script = 6,
    AssetType_Font = 7,
    AssetType_Timeline = 8,
    AssetType_Tileset = 9,  // reported while NewRuntime is on; the same table as backgrounds
    AssetType_Shader = 10,
    AssetType_Sequence = 11,
    AssetType_AnimCurve = 12,
};

// The index of the first asset of that name, the tables asked in a fixed order, with its type
// stored; -1, the type untouched, when none has it. A script gives its id (100000 + index).
int32_t Asset_FindByName(const char* name, int32_t* type);
// The asset's name; null for a type outside 0..12, an index its table does not hold, or an asset
// without a name.
const char* Asset_GetName(int32_t index, int32_t type);

// The texts of argument i: a string, or the strings of an array (other elements skipped). A list
// for the caller to free with MemoryManager_Free, the texts borrowed from the argument; null, with
// a console line naming the builtin and the 1-based position, for anything else.
const char** ArgStringList(const RValue* args, int32_t i, const char* builtinName, int32_t* count);
