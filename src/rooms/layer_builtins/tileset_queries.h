// The tileset queries the layer module registers for the drawing and asset builtins, which answer
// them: until those exist each returns -1. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

void tileset_get_texture(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void tileset_get_uvs(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void tileset_get_name(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void tileset_get_info(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
