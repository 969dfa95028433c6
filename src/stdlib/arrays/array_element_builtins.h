// The array builtins that read and write one element by index, in one dimension or through a row
// of an array of rows, with their pre- and post-forms, and "@@array_set_owner@@", through which
// bytecode names the writer of the arrays it changes. A first argument that is a reference the
// runtime made works on the variable it refers to. Main thread only.
#pragma once

// array_get .. array_set_2D_post.
void Array_RegisterElementBuiltins();
// @@array_set_owner@@.
void Array_RegisterOwnerBuiltin();
