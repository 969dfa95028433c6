// The array builtins that read lengths, compare, create (array_create_ext through a script
// function), concatenate and give the first or last element. A pointer argument is an array only
// as a reference the runtime made (ArgArray); a number turned into a pointer by ptr() never is.
// Main thread only.
#pragma once

// array_length .. array_height_2d.
void Array_RegisterLengthBuiltins();
// array_equals, array_create.
void Array_RegisterEqualsAndCreate();
// array_first, array_last.
void Array_RegisterFirstAndLast();
// array_create_ext.
void Array_RegisterCreateExt();
// array_concat.
void Array_RegisterConcat();
