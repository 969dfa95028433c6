// The 40 ds_grid_* builtins, and the switch between the checked and unchecked ds_grid_get and
// ds_grid_set that vsl_release_mode makes.
#pragma once

#include "core/values/value.h"

class KWObjectBase;

void DsGrid_RegisterBuiltins();

// ds_grid_width and ds_grid_height as registered: compiled code answers their calls inline while
// the record it calls is bound to them (game/grid_calls.h).
void F_DsGridWidth(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_DsGridHeight(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);

// Installs the checked pair (true) or the unchecked pair in the builtin table, by name.
void DsGrid_SelectAccessors(bool checked);
