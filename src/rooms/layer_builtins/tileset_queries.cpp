#include "rooms/layer_builtins/tileset_queries.h"

#include "gfx/state/builtin_values.h"

void tileset_get_texture(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(result, -1); }
void tileset_get_uvs(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(result, -1); }
void tileset_get_name(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(result, -1); }
void tileset_get_info(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(result, -1); }
