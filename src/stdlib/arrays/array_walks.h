// The array builtins that walk a range, comparing each element with values or handing it to a
// script function: array_all, array_any, array_contains(_ext), array_find_index,
// array_get_index, array_foreach, array_map(_ext), array_filter(_ext), array_copy_while,
// array_reduce and array_reverse(_ext). Script code runs between the steps and may resize, clear
// or drop the array, so a walk holds the array, fetches each element afresh, hands the function a
// copy, and ends at a position the array no longer has. Main thread only.
#pragma once

// array_find_index .. array_copy_while, in the maths module's order.
void Array_RegisterWalkBuiltins();
// array_reverse, array_reverse_ext.
void Array_RegisterReverseBuiltins();
