#include "shell/asset_builtins/resource_builtins.h"

#include "core/builtins/stub_builtins.h"
#include "core/data_image/game_header.h"

namespace {

// Kept for games that still call them; there is no cache to size and no page entry to hand out.
constexpr ResourceBuiltin Stubs[] = {
    {"sprite_set_cache_size", F_StubZero, 2, false},
    {"sprite_set_cache_size_ext", F_StubZero, 3, false},
    {"font_set_cache_size", F_StubZero, 2, false},
    {"sprite_get_tpe", F_StubZero, 2, false},
};

}  // namespace

// The module's order; the sequence and curve rows interleave as the module numbers them.
void Resource_Register()
{
    const ResourceRows moduleOrder[] = {SpriteQueryBuiltins, Stubs,          SpriteSettingBuiltins,
                                        SpriteTableBuiltins, SpriteResidencyBuiltins, SpriteSpeedBuiltins,
                                        SpriteNineSliceBuiltins, TextureGroupBuiltins, FontBuiltins, ScriptBuiltins, PathBuiltins,
                                        TimeLineBuiltins, ObjectBuiltins,
                                        RoomAssetBuiltins, AssetLookupBuiltins, SequenceQueryBuiltins,
                                        AnimCurveQueryBuiltins, SequenceTableBuiltins, AnimCurveTableBuiltins,
                                        SequenceObjectBuiltins, EffectBuiltins, TagBuiltins};
    for (ResourceRows rows : moduleOrder) {
        for (const ResourceBuiltin& row : rows) {
            if (!row.newRuntimeOnly || NewRuntime) Builtin_Register(row.name, row.function, row.argumentCount);
        }
    }
}
