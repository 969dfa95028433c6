// The registration of the maths module ("Math.."): numbers, strings, type tests, methods, arrays
// and weak references, in the module's fixed order; everything binds builtins by name at load, so
// no index is stored.
#pragma once

void Maths_RegisterBuiltins();
