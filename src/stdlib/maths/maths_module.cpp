#include "stdlib/maths/maths_module.h"

#include "stdlib/maths/math_builtins.h"
#include "stdlib/strings/string_builtins.h"
#include "stdlib/strings/string_building.h"

void Maths_RegisterBuiltins()
{
    // The type tests, methods and array builtins take their places before the numbers; real and
    // bool before string, int64 and ptr after it; the weak references last.
    Math_RegisterNumberBuiltins();
    String_RegisterConversionBuiltin();
    String_RegisterFormatBuiltin();
    String_RegisterEditingBuiltins();
    String_RegisterExtBuiltin();
    String_RegisterTrimBuiltins();
    String_RegisterBuildingBuiltins();
    Math_RegisterGeometryBuiltins();
}
