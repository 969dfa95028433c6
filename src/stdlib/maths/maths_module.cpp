#include "stdlib/maths/maths_module.h"

#include "stdlib/maths/math_builtins.h"
#include "stdlib/strings/string_builtins.h"
#include "stdlib/strings/string_building.h"
#include "stdlib/types/type_builtins.h"
#include "stdlib/types/weak_ref_builtins.h"

void Maths_RegisterBuiltins()
{
    // The method builtins take their places after kwAsm, instanceof and is_instanceof after
    // typeof, and the array builtins before the numbers.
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
    WeakRef_RegisterBuiltins();
}
