#include "stdlib/maths/maths_module.h"

#include "stdlib/maths/math_builtins.h"
#include "stdlib/strings/string_builtins.h"
#include "stdlib/strings/string_building.h"
#include "stdlib/types/type_builtins.h"

void Maths_RegisterBuiltins()
{
    // The method builtins take their places after kwAsm, instanceof and is_instanceof after
    // typeof, the array builtins before the numbers, and the weak references last.
    Type_RegisterKindTests();
    Type_RegisterValueTests();
    Math_RegisterNumberBuiltins();
    Type_RegisterNumberConversions();
    String_RegisterConversionBuiltin();
    Type_RegisterIntegerConversions();
    String_RegisterFormatBuiltin();
    String_RegisterEditingBuiltins();
    String_RegisterExtBuiltin();
    String_RegisterTrimBuiltins();
    String_RegisterBuildingBuiltins();
    Math_RegisterGeometryBuiltins();
}
