// The array builtins that change an array's length in place: copy into it, resize, push, pop,
// insert and delete. Each works on the array itself (a first argument that is a reference the
// runtime made: on the variable's array) and refuses an immutable one. Main thread only.
#pragma once

// array_copy, array_resize, array_push, array_pop, array_insert, array_delete.
void Array_RegisterReshapeBuiltins();
