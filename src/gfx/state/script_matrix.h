// Matrices as scripts hold them: arrays of 16 numbers in the order of Matrix. Shared by the
// matrix and matrix-stack builtins. Main thread only.
#pragma once

#include "gfx/state/builtin_values.h"
#include "gfx/state/matrix.h"

constexpr int32_t kScriptMatrixLength = 16;

// The first 16 elements, each narrowed to single precision; the caller has checked the length.
inline void ScriptMatrix_Read(RefDynamicArrayOfRValue* array, Matrix* matrix)
{
    for (int32_t i = 0; i < kScriptMatrixLength; ++i)
        matrix->m[i] = BuiltinArg_Float(array->length, array->elements, i);
}

inline void ScriptMatrix_Return(RValue& result, const Matrix& matrix)
{
    BuiltinResult_RealArray(result, matrix.m, kScriptMatrixLength);
}
