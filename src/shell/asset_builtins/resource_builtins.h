// The resource module ("Resource.."): the builtins through which scripts look up, query and change
// assets of every kind. Each asset kind's file holds its builtins and the rows that register them;
// Resource_Register registers the rows in the module's fixed order, so builtin indices never
// depend on which kinds are built. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

#include <cstdint>
#include <span>

struct ResourceBuiltin {
    const char* name;
    BuiltinFn function;
    int32_t argumentCount;  // -1: any number
    bool newRuntimeOnly;    // registered only when the game header sets NewRuntime
};

using ResourceRows = std::span<const ResourceBuiltin>;

extern const ResourceRows SpriteQueryBuiltins;
extern const ResourceRows SpriteSettingBuiltins;
extern const ResourceRows SpriteTableBuiltins;
extern const ResourceRows SpriteResidencyBuiltins;
extern const ResourceRows SpriteSpeedBuiltins;
extern const ResourceRows SpriteNineSliceBuiltins;
extern const ResourceRows TextureGroupBuiltins;
extern const ResourceRows FontBuiltins;
extern const ResourceRows ScriptBuiltins;
extern const ResourceRows PathBuiltins;
extern const ResourceRows TimeLineBuiltins;
extern const ResourceRows ObjectBuiltins;
extern const ResourceRows RoomAssetBuiltins;
extern const ResourceRows AssetLookupBuiltins;
extern const ResourceRows SequenceQueryBuiltins;
extern const ResourceRows AnimCurveQueryBuiltins;
extern const ResourceRows SequenceTableBuiltins;
extern const ResourceRows AnimCurveTableBuiltins;
extern const ResourceRows SequenceObjectBuiltins;
extern const ResourceRows EffectBuiltins;
extern const ResourceRows TagBuiltins;

void Resource_Register();
