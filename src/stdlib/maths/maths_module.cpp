#include "stdlib/maths/maths_module.h"

#include "stdlib/arrays/array_sort.h"
#include "stdlib/maths/math_builtins.h"
#include "stdlib/strings/string_builtins.h"
#include "stdlib/strings/string_building.h"
#include "stdlib/types/method_builtins.h"
#include "stdlib/types/type_builtins.h"
#include "stdlib/types/weak_ref_builtins.h"

void Maths_RegisterBuiltins()
{
    // method and method_get_index take their places after kwAsm, is_instanceof after
    // instanceof, and the other array builtins around array_sort.
    Type_RegisterKindTests();
    Method_RegisterCallBuiltins();
    Type_RegisterValueTests();
    Method_RegisterInstanceOf();
    Array_RegisterSortBuiltin();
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
