#include "stdlib/maths/maths_module.h"

#include "stdlib/maths/math_builtins.h"

void Maths_RegisterBuiltins()
{
    // The type tests, methods and array builtins come first, the conversions and string
    // builtins between the numbers and the geometry, the weak references last.
    Math_RegisterNumberBuiltins();
    Math_RegisterGeometryBuiltins();
}
