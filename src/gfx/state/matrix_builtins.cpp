/*
 * Lets scripts read and write the transform slots, build matrices, multiply them and transform a
 * point. Each builtin checks what it needs, converts script values to floats or a local Matrix,
 * calls the matrix arithmetic and returns the answer as an array of numbers. No matrix is kept
 * here: the slots are reached through GR_GetMatrix and GR_SetMatrix. Failed checks report a script
 * error and return before a slot or the result is written.
 */
#include "gfx/state/matrix_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "gfx/state/script_matrix.h"
#include "gfx/state/transforms.h"

namespace {

// A transform slot a script may name: view, projection or world.
bool IsScriptSlot(int32_t slot) { return slot >= 0 && slot <= MatrixSlot_World; }

float Arg(int argc, RValue* args, int index) { return BuiltinArg_Float(argc, args, index); }

// Three consecutive arguments form one vector, so nine arguments split into vectors starting at 0,
// 3 and 6.
Vector3 ArgVector(int argc, RValue* args, int first)
{
    return {Arg(argc, args, first), Arg(argc, args, first + 1), Arg(argc, args, first + 2)};
}

void F_MatrixGet(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    int32_t slot = BuiltinArg_Int32(argc, args, 0);
    // The slot is checked before GR_GetMatrix sees it, since the number comes straight from the
    // script.
    if (!IsScriptSlot(slot)) return ScriptError("Illegal matrix type");
    ScriptMatrix_Return(result, GR_GetMatrix(slot));
}

void F_MatrixSet(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    int32_t slot = BuiltinArg_Int32(argc, args, 0);
    if (!IsScriptSlot(slot)) return ScriptError("Illegal matrix type");
    RefDynamicArrayOfRValue* array = BuiltinArg_Array(argc, args, 1);
    if (!array) return ScriptError("Illegal argument type, expecting matrix");
    // The length must be exactly 16 here, whereas matrix_transform_vertex also takes longer arrays
    // and uses their first 16 elements.
    if (array->length != kScriptMatrixLength) return ScriptError("Illegal matrix");
    Matrix matrix;
    ScriptMatrix_Read(array, &matrix);
    // The slot changes only at this point, after all the checks, so a refused call leaves the old
    // transform in place.
    GR_SetMatrix(slot, matrix);
}

void F_MatrixBuildIdentity(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Matrix identity;
    Matrix_SetIdentity(&identity);
    ScriptMatrix_Return(result, identity);
}

void F_MatrixBuild(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc != 9) return ScriptError("Illegal argument count or type");
    Matrix matrix;
    // The vectors are position, rotation in degrees and scale, in that order.
    Matrix_BuildTransform(&matrix, ArgVector(argc, args, 0), ArgVector(argc, args, 3), ArgVector(argc, args, 6));
    ScriptMatrix_Return(result, matrix);
}

void F_MatrixBuildLookat(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    Matrix matrix;
    // The vectors are eye, target and up, in that order.
    Matrix_BuildLookAt(&matrix, ArgVector(argc, args, 0), ArgVector(argc, args, 3), ArgVector(argc, args, 6));
    ScriptMatrix_Return(result, matrix);
}

void F_MatrixBuildProjectionOrtho(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    Matrix matrix;
    // A zero width or height is not reported here; the builder answers it with the identity.
    Matrix_BuildOrtho(&matrix, Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2), Arg(argc, args, 3));
    ScriptMatrix_Return(result, matrix);
}

void F_MatrixBuildProjectionPerspective(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    float width = Arg(argc, args, 0), height = Arg(argc, args, 1);
    // Tested before the builder runs, because the builder would quietly return the identity. Equal
    // near and far values are not tested here and still take that path.
    if (width == 0.0f || height == 0.0f)
        return ScriptError("matrix_build_projection_perspective() - can't have width or height of zero");
    Matrix matrix;
    Matrix_BuildPerspective(&matrix, width, height, Arg(argc, args, 2), Arg(argc, args, 3));
    ScriptMatrix_Return(result, matrix);
}

void F_MatrixBuildProjectionPerspectiveFov(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    float fieldOfView = Arg(argc, args, 0), aspect = Arg(argc, args, 1);
    if (fieldOfView == 0.0f || aspect == 0.0f)
        return ScriptError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    Matrix matrix;
    // Scripts give the angle in degrees and the builder wants radians. For 90 degrees the half
    // angle is 45, whose tangent is 1, so with aspect 2 the x scale comes out as 0.5 and the y
    // scale as 1.
    Matrix_BuildPerspectiveFov(&matrix, fieldOfView * kDegreesToRadians, aspect, Arg(argc, args, 2),
                               Arg(argc, args, 3));
    ScriptMatrix_Return(result, matrix);
}

void F_MatrixMultiply(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc != 2) return ScriptError("Illegal argument count expected 2 got %d", argc);
    RefDynamicArrayOfRValue* a = BuiltinArg_Array(argc, args, 0);
    RefDynamicArrayOfRValue* b = BuiltinArg_Array(argc, args, 1);
    if (!a || !b) return ScriptError("Illegal argument type expected array");
    if (a->length != kScriptMatrixLength || b->length != kScriptMatrixLength)
        return ScriptError("Illegal matrix expected array with 16 elements");
    // The product needs its own matrix because Matrix_Multiply cannot write over its inputs. The
    // first script argument becomes the left factor, so its transform is applied first.
    Matrix left, right, product;
    ScriptMatrix_Read(a, &left);
    ScriptMatrix_Read(b, &right);
    Matrix_Multiply(&product, &left, &right);
    ScriptMatrix_Return(result, product);
}

// A short array or missing coordinates are refused rather than read past.
void F_MatrixTransformVertex(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = BuiltinArg_Array(argc, args, 0);
    if (!array) return ScriptError("Illegal argument type");
    if (array->length < kScriptMatrixLength) return ScriptError("Illegal matrix");
    // The coordinates sit in arguments 1 to 3, after the matrix, hence at least four arguments.
    if (argc < 4) return ScriptError("Illegal argument count or type");
    Matrix matrix;
    ScriptMatrix_Read(array, &matrix);
    const float* m = matrix.m;
    float x = Arg(argc, args, 1), y = Arg(argc, args, 2), z = Arg(argc, args, 3);
    // With w left at 1 the translation applies in full; a script that passes 0 transforms a
    // direction, which translation does not move.
    float w = argc >= 5 ? Arg(argc, args, 4) : 1.0f;
    // The row vector times the matrix, without dividing by w. A translation by (10, 0, 0) takes
    // (1, 2, 3) to (11, 2, 3), or to (1, 2, 3, 0) when w is given as 0.
    float transformed[4] = {x * m[0] + y * m[4] + z * m[8] + w * m[12], x * m[1] + y * m[5] + z * m[9] + w * m[13],
                            x * m[2] + y * m[6] + z * m[10] + w * m[14], x * m[3] + y * m[7] + z * m[11] + w * m[15]};
    // The transformed w is returned only to callers that supplied one.
    BuiltinResult_RealArray(result, transformed, argc >= 5 ? 4 : 3);
}

}  // namespace

void Matrix_Register()
{
    Builtin_Register("matrix_get", F_MatrixGet, 1);
    Builtin_Register("matrix_set", F_MatrixSet, 2);
    Builtin_Register("matrix_build_identity", F_MatrixBuildIdentity, 0);
    Builtin_Register("matrix_build", F_MatrixBuild, 9);
    Builtin_Register("matrix_build_lookat", F_MatrixBuildLookat, 9);
    Builtin_Register("matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho, 4);
    Builtin_Register("matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective, 4);
    Builtin_Register("matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov, 4);
    Builtin_Register("matrix_multiply", F_MatrixMultiply, 2);
    Builtin_Register("matrix_transform_vertex", F_MatrixTransformVertex, 4);
}
