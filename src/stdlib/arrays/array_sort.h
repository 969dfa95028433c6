// array_sort: an array sorted in place, ascending or descending under the maths epsilon, or by a
// script comparison function. None of these orders is a strict weak order (the epsilon makes
// "equal" non-transitive, undefined against a number is unordered both ways, and a script answers
// anything), so the standard library's sorts, which may then write outside the range, are never
// used. Main thread only.
#pragma once

// array_sort, at its place in the maths module's order.
void Array_RegisterSortBuiltin();
