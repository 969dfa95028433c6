/*
 * Gives scripts a stack of accumulated matrices, held in a fixed array with Depth as the index of
 * its top. Pushing multiplies a new matrix onto the top, popping steps back, and setting replaces
 * the top in place. Entry 0 is the bottom and must hold the identity before the first push, which
 * registration sees to.
 */
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "gfx/state/matrix_builtins.h"
#include "gfx/state/script_matrix.h"

namespace {

// Entries above the top keep their old contents until a push overwrites them.
Matrix Entries[kMatrixStackEntries];
// Stays within 0 to 50 between calls, so Entries[Depth] is a valid top. Zero means nothing has
// been pushed, not that the stack has no matrix.
int Depth = 0;

bool IsMatrixArray(const RefDynamicArrayOfRValue* array) { return array->length == kScriptMatrixLength; }

void ResetBottom()
{
    Depth = 0;
    Matrix_SetIdentity(&Entries[0]);
}

// The argument is checked before the depth is raised, so a refused push changes nothing.
void F_MatrixStackPush(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Entry 0 is the bottom, so 51 entries leave room for 50 pushes.
    if (Depth >= kMatrixStackEntries - 1) return ScriptError("matrix_stack_push() - stack is full");
    if (argc < 1) {
        // Without an argument the top is duplicated, which saves it for a later pop.
        Entries[Depth + 1] = Entries[Depth];
        ++Depth;
        return;
    }
    RefDynamicArrayOfRValue* array = BuiltinArg_Array(argc, args, 0);
    if (!array) return ScriptError("matrix_stack_push() - argument must be matrix");
    if (!IsMatrixArray(array)) return ScriptError("matrix_stack_push() - matrix not valid");
    Matrix matrix;
    ScriptMatrix_Read(array, &matrix);
    // The new matrix is the left factor, so it applies first and the accumulated top after it.
    // Writing to the next entry keeps the destination apart from both inputs.
    Matrix_Multiply(&Entries[Depth + 1], &matrix, &Entries[Depth]);
    ++Depth;
}

void F_MatrixStackPop(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Popping at depth 0 resets entry 0 to the identity, discarding whatever matrix_stack_set put
    // there.
    if (--Depth < 0) ResetBottom();
}

void F_MatrixStackSet(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = BuiltinArg_Array(argc, args, 0);
    if (argc != 1 || !array) return ScriptError("matrix_stack_set() - expects matrix");
    if (!IsMatrixArray(array)) return ScriptError("matrix_stack_set() - Illegal matrix");
    // Overwrites the top without multiplying and without changing the depth.
    ScriptMatrix_Read(array, &Entries[Depth]);
}

void F_MatrixStackClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { ResetBottom(); }

void F_MatrixStackTop(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    ScriptMatrix_Return(result, Entries[Depth]);
}

void F_MatrixStackIsEmpty(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Looks at the depth alone, so a bottom entry replaced by matrix_stack_set still counts as
    // empty.
    BuiltinResult_Real(result, Depth == 0 ? 1.0 : 0.0);
}

}  // namespace

void MatrixStack_Register()
{
    Builtin_Register("matrix_stack_push", F_MatrixStackPush, 0);
    Builtin_Register("matrix_stack_pop", F_MatrixStackPop, 0);
    Builtin_Register("matrix_stack_set", F_MatrixStackSet, 1);
    Builtin_Register("matrix_stack_clear", F_MatrixStackClear, 0);
    Builtin_Register("matrix_stack_top", F_MatrixStackTop, 0);
    Builtin_Register("matrix_stack_is_empty", F_MatrixStackIsEmpty, 0);
    // Static storage starts as all zeros, and a product with a zero matrix is zero, so the
    // identity has to be in place before scripts push.
    Matrix_SetIdentity(&Entries[0]);
}
