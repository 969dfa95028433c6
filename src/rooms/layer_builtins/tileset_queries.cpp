#include "rooms/layer_builtins/tileset_queries.h"

#include "core/arrays/array_results.h"
#include "core/collections/little_endian.h"
#include "core/errors/script_error.h"
#include "core/objects/struct_value.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "gfx/textures/textured_quads.h"
#include "gfx/state/builtin_values.h"
#include "gfx/textures/texture_uvs.h"
#include "rooms/rooms/background.h"

#include <string>
#include <vector>

namespace {

// Frame f of tile t; the table lies in the data image, whose words are little-endian.
int32_t TileFrame(const CBackground& tileset, int32_t tile, int32_t frame)
{
    const int32_t* at = tileset.frameTable + int64_t(tile) * tileset.frameCount + frame;
    return LittleEndian_Read<int32_t>(reinterpret_cast<const uint8_t*>(at));
}

// A member per animated tile, named by its number: its frames up to the first 0. A tile whose
// frames are all its own number does not animate and has none.
void AddAnimatedFrames(RValue& frames, const CBackground& tileset)
{
    if (tileset.frameTable == nullptr) return;
    for (int32_t tile = 0; tile < tileset.tileCount; ++tile) {
        std::vector<int32_t> row;
        for (int32_t f = 0; f < tileset.frameCount; ++f) {
            const int32_t frame = TileFrame(tileset, tile, f);
            if (frame == 0) break;
            row.push_back(frame);
        }
        bool still = true;
        for (int32_t frame : row) still = still && frame == tile;
        if (row.empty() || still) continue;
        RValue array{};
        CreateArray(&array, 0);
        for (int32_t frame : row) {
            const RValue number = RValue_Real(frame);
            ArrayAppend(&array, &number);
        }
        Struct_AddValue(&frames, std::to_string(tile).c_str(), &array);
        RValueFree(&array);
    }
}

// The tileset the first argument names, or null with the report made.
const CBackground* ExistingTileset(RValue* args)
{
    const CBackground* tileset = Background_GetByIndex(ArgInt32(args, 0));
    if (tileset == nullptr) ScriptError("Trying to get texture from non-existing background.");
    return tileset;
}

}  // namespace

// The tileset's texture-page entry as a pointer, which the texture resolver takes back.
void F_TilesetGetTexture(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CBackground* tileset = ExistingTileset(args);
    if (tileset == nullptr) return;
    BuiltinResult_Real(result, -1);
    if (tileset->GetTextureEntry() == nullptr) return;
    result.ptr = tileset->GetTextureEntry();
    result.kind = ValueKind_Ptr;
}

void F_TilesetGetUvs(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (const CBackground* tileset = ExistingTileset(args)) TextureUVs_Result(result, tileset->GetTextureEntry());
}

void F_TilesetGetName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetString(&result, Background_GetName(ArgInt32(args, 0)));
}

// Built afresh on each call; a missing tileset leaves the result undefined.
void F_TilesetGetInfo(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CBackground* tileset = Background_GetByIndex(ArgInt32(args, 0));
    if (tileset == nullptr) return;
    Struct_Create(&result);
    Struct_AddReal(&result, "width", tileset->width);
    Struct_AddReal(&result, "height", tileset->height);
    const TexturePageEntry* entry = tileset->GetTextureEntry();
    Struct_AddReal(&result, "texture", entry != nullptr ? entry->textureId : tileset->textureId);
    Struct_AddReal(&result, "tile_width", tileset->tileWidth);
    Struct_AddReal(&result, "tile_height", tileset->tileHeight);
    Struct_AddReal(&result, "tile_horizontal_separator", tileset->horizontalSeparator);
    Struct_AddReal(&result, "tile_vertical_separator", tileset->verticalSeparator);
    Struct_AddReal(&result, "tile_columns", tileset->tileColumns);
    Struct_AddReal(&result, "tile_count", tileset->tileCount);
    Struct_AddReal(&result, "frame_count", tileset->frameCount);
    Struct_AddReal(&result, "frame_length_ms", double(tileset->frameLength) / 1000.0);
    RValue frames{};
    Struct_Create(&frames);
    AddAnimatedFrames(frames, *tileset);
    Struct_AddValue(&result, "frames", &frames);
    RValueFree(&frames);
}
