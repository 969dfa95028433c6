// The tileset queries the layer module registers: the texture reference and UV array of a
// tileset's texture-page entry, its name, and a struct of its layout with its animated tiles.
// Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

void tileset_get_texture(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void tileset_get_uvs(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void tileset_get_name(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void tileset_get_info(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
