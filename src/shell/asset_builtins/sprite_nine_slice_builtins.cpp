// The sprite builtins of nine-slice settings: a sprite's settings (made on first ask), attaching
// or removing settings, and new settings objects.
#include "core/builtins/builtin_arguments.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite_table.h"

namespace {

// Stores the pointer itself, so what sprite_get_nineslice returns is the sprite's own settings
// object, not a copy of it.
RValue ObjectResult(KWObjectBase* object) { return RValue{.object = object, .flags = 0, .kind = ValueKind_Object}; }

CSprite* FoundSprite(int32_t index)
{
    CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) DebugConsolePrintf("Sprite id %d not found\n", index);
    return sprite;
}

void F_SpriteGetNineSlice(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Set first, so that a wrong argument count or a missing sprite leaves -1 behind on the early
    // returns.
    result = RValue_Real(-1);
    if (argc != 1) return ScriptError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    CSprite* sprite = FoundSprite(ArgInt32(args, 0));
    if (sprite == nullptr) return;
    // After this line the result is read back from the sprite, so it is whatever SetNineSlice left
    // attached.
    if (sprite->nineSlice == nullptr) sprite->SetNineSlice(new CNineSliceData());
    result = ObjectResult(sprite->nineSlice);
}

void F_SpriteSetNineSlice(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Nothing below changes this, so the script gets -1 even when the settings were attached.
    result = RValue_Real(-1);
    if (argc != 2) {
        return ScriptError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    }
    CSprite* sprite = FoundSprite(ArgInt32(args, 0));
    if (sprite == nullptr) return;
    const RValue* settings = &args[1];
    // The kind is tested first, so an object is not converted to a number here; a plain -1 removes
    // the settings.
    if (RValueKind(settings) != ValueKind_Object && ArgInt32(args, 1) == -1) return sprite->SetNineSlice(nullptr);
    // The order matters: kind, then null, then objectKind, because the static_cast below checks
    // nothing itself.
    if (RValueKind(settings) == ValueKind_Object && settings->object != nullptr &&
        settings->object->objectKind == ObjectKind_NineSlice) {
        return sprite->SetNineSlice(static_cast<CNineSliceData*>(settings->object));
    }
    DebugConsolePrintf("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

void F_SpriteNineSliceCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // The new object belongs to no sprite until a script passes it to sprite_set_nineslice.
    result = ObjectResult(new CNineSliceData());
}

constexpr ResourceBuiltin NineSliceRows[] = {
    {"sprite_get_nineslice", F_SpriteGetNineSlice, 1, false},
    {"sprite_set_nineslice", F_SpriteSetNineSlice, 2, false},
    {"sprite_nineslice_create", F_SpriteNineSliceCreate, 0, false},
};

}  // namespace

const ResourceRows SpriteNineSliceBuiltins = NineSliceRows;
