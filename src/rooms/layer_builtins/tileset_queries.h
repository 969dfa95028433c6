// The tileset queries the layer module registers: the texture reference and UV array of a
// tileset's texture-page entry, its name, and a struct of its layout with its animated tiles.
// Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

void F_TilesetGetTexture(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_TilesetGetUvs(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_TilesetGetName(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_TilesetGetInfo(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
