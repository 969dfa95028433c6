// The array builtins that permute a range or keep distinct values: array_shuffle and
// array_shuffle_ext, array_unique and array_unique_ext, array_union and array_intersection.
// Values are distinct under the maths epsilon among those sharing a bucket of RValueHash. Main
// thread only.
#pragma once

// array_shuffle, array_shuffle_ext.
void Array_RegisterShuffleBuiltins();
// array_unique, array_unique_ext.
void Array_RegisterUniqueBuiltins();
// array_union, array_intersection.
void Array_RegisterSetBuiltins();
