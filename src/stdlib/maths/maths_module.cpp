/*
 * Registers the module's builtins by calling the registration functions of the type, method,
 * array, maths, string and weak reference code in one fixed sequence. The areas are split into
 * small groups so that their builtins can interleave, which makes the order of the calls part of
 * the result.
 */
#include "stdlib/maths/maths_module.h"

#include "stdlib/arrays/array_builtins.h"
#include "stdlib/arrays/array_element_builtins.h"
#include "stdlib/arrays/array_reshape_builtins.h"
#include "stdlib/arrays/array_sets.h"
#include "stdlib/arrays/array_sort.h"
#include "stdlib/arrays/array_walks.h"
#include "stdlib/maths/math_builtins.h"
#include "stdlib/strings/string_builtins.h"
#include "stdlib/strings/string_building.h"
#include "stdlib/types/method_builtins.h"
#include "stdlib/types/type_builtins.h"
#include "stdlib/types/weak_ref_builtins.h"

void Maths_RegisterBuiltins()
{
    // method and method_get_index take their places after kwAsm, is_instanceof after
    // instanceof.
    Type_RegisterKindTests();
    Method_RegisterCallBuiltins();
    Type_RegisterValueTests();
    Method_RegisterInstanceOf();
    Array_RegisterLengthBuiltins();
    Array_RegisterElementBuiltins();
    Array_RegisterEqualsAndCreate();
    Array_RegisterReshapeBuiltins();
    Array_RegisterSortBuiltin();
    Array_RegisterShuffleBuiltins();
    Array_RegisterFirstAndLast();
    Array_RegisterCreateExt();
    Array_RegisterWalkBuiltins();
    Array_RegisterUniqueBuiltins();
    Array_RegisterReverseBuiltins();
    Array_RegisterConcat();
    Array_RegisterSetBuiltins();
    Array_RegisterOwnerBuiltin();
    // The maths builtins are registered in two parts, because the number conversions and the
    // string builtins take their places between lerp and point_distance. A builtin added to either
    // part shifts the place of those after it.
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
