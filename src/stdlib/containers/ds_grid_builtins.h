// The 40 ds_grid_* builtins, and the switch between the checked and unchecked ds_grid_get and
// ds_grid_set that vsl_release_mode makes.
#pragma once

void DsGrid_RegisterBuiltins();

// Installs the checked pair (true) or the unchecked pair in the builtin table, by name.
void DsGrid_SelectAccessors(bool checked);
