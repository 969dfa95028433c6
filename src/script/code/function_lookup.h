// Lookup of a callable by name across the one id space that builtins (below 100000), scripts
// (from 100000) and extension functions (from 500000) share.
#pragma once

#include <cstdint>

// Scripts first, then extension functions, then builtins from index 0, so a script or an
// extension function shadows a builtin of its name. False, with id -1, when nothing matches.
bool Function_Find(const char* name, int32_t* id);
