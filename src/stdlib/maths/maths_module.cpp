#include "stdlib/maths/maths_module.h"

#include "stdlib/maths/math_builtins.h"
#include "stdlib/strings/string_builtins.h"

void Maths_RegisterBuiltins()
{
    // The type tests, methods and array builtins take their places before the numbers; the
    // conversions and string_format before chr; string_ext before the trims; the split, join,
    // concat and foreach builtins before the geometry; the weak references last.
    Math_RegisterNumberBuiltins();
    String_RegisterEditingBuiltins();
    String_RegisterTrimBuiltins();
    Math_RegisterGeometryBuiltins();
}
