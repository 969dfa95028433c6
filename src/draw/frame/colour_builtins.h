// The builtins that read and set the draw colour, alpha, circle precision and drawing switches,
// and convert colours. Main thread only.
#pragma once

void DrawState_RegisterBuiltins();
