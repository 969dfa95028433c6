// The array builtins that read lengths, compare, create (array_create_ext through a script
// function), concatenate and give the first or last element. A first argument of kind pointer is not an array here: the runtime's references to
// variables carry no mark yet that would tell them from a number turned into a pointer by ptr().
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
