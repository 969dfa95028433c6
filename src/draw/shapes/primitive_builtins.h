// The builtins that draw the 2D primitives, clear the targets and build primitives vertex by
// vertex. Main thread only.
#pragma once

void Primitives_RegisterBuiltins();
