#include "rooms/layer_builtins/tileset_queries.h"

#include "core/errors/script_error.h"
#include "gfx/state/builtin_values.h"
#include "gfx/textures/texture_uvs.h"
#include "rooms/rooms/background.h"

namespace {

// The tileset the first argument names, or null with the report made.
const CBackground* ExistingTileset(RValue* args)
{
    const CBackground* tileset = Background_GetByIndex(ArgInt32(args, 0));
    if (tileset == nullptr) ScriptError("Trying to get texture from non-existing background.");
    return tileset;
}

}  // namespace

// The tileset's texture-page entry as a pointer, which the texture resolver takes back.
void tileset_get_texture(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CBackground* tileset = ExistingTileset(args);
    if (tileset == nullptr) return;
    BuiltinResult_Real(result, -1);
    if (tileset->GetTextureEntry() == nullptr) return;
    result.ptr = tileset->GetTextureEntry();
    result.kind = ValueKind_Ptr;
}

void tileset_get_uvs(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (const CBackground* tileset = ExistingTileset(args)) TextureUVs_Result(result, tileset->GetTextureEntry());
}

void tileset_get_name(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(result, -1); }
void tileset_get_info(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(result, -1); }
