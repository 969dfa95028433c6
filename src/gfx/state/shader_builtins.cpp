/*
 * Connects the shader and texture-stage builtins of scripts to the shader and texture code.
 * Uniform setters read their arguments, flush the vertex batch, apply a pending shader if needed
 * and then pass on the values; that order keeps vertices already batched on the old values and
 * aims the new ones at the shader the script chose. Array and buffer data are copied into
 * temporary float vectors first. Queries put a fallback in the result before looking up a shader,
 * so an error still leaves a defined answer.
 */
#include "gfx/state/shader_builtins.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/shaders.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/texture_reference.h"
#include "gfx/textures/texture_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The shader an index argument names, or null after "Illegal shader handle".
Shader* ShaderArg(const RValue* args)
{
    const int32_t index = ArgInt32(args, 0);
    // The negative test comes first, before the conversion to size_t.
    if (index >= 0 && size_t(index) < ShaderTable.size()) return ShaderTable[size_t(index)];
    ScriptErrorText("Illegal shader handle");
    return nullptr;
}

// The flush must come before the apply, since vertices already in the batch belong to the shader
// still bound. A dirty flag alone is not enough: when the pending shader is already the bound one,
// the apply is skipped.
void FlushAndApply()
{
    VertexBuilder_Flush();
    if (ShaderDirty && PendingShader != BoundShader) Shader_Apply();
}

// An array's elements as floats (or as the bits of 32-bit integers), with four zeros after them
// so that no setter reads past a short array.
std::vector<float> ArrayValues(const RefDynamicArrayOfRValue* array, bool integers)
{
    std::vector<float> values(size_t(array->length) + 4, 0.0f);
    for (int32_t i = 0; i < array->length; ++i) {
        if (integers) {
            // The integer's bits are copied into the float slot without conversion, so 16777217
            // survives exactly although a float cannot represent it. Both kinds of array can then
            // use the same setter.
            const int32_t word = ArgInt32(array->elements, i);
            std::memcpy(&values[size_t(i)], &word, 4);
        } else {
            values[size_t(i)] = ArgFloat(array->elements, i);
        }
    }
    return values;
}

void F_ShaderSet(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { Shader_SetByHandle(ArgInt32(args, 0)); }

void F_ShaderGetName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = ArgInt32(args, 0);
    // Uses its own range check because this error quotes the index; on failure the result is left
    // untouched.
    if (index < 0 || size_t(index) >= ShaderTable.size()) return ScriptError("Illegal shader index %d", index);
    RValueSetString(&result, Shader_GetName(index));
}

void F_ShaderReset(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    VertexBuilder_Flush();
    // The null pending shader is set after the flush, so batched vertices are still drawn with the
    // previous shader.
    Shader_SetPending(nullptr);
    if (ShaderDirty) Shader_Apply();
}

void F_ShaderCurrent(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Reports the pending shader, so a script sees its choice before any flush has bound it; -1
    // means none.
    BuiltinResult_Real(result, PendingShader ? PendingShader->index : -1);
}

void F_ShaderGetUniform(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Set before the lookup, so a bad shader handle still yields -1.
    BuiltinResult_Real(result, -1.0);
    if (const Shader* shader = ShaderArg(args)) BuiltinResult_Real(result, Shader_GetUniformIndex(shader, ArgString(args, 1)));
}

void F_ShaderGetSamplerIndex(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    if (const Shader* shader = ShaderArg(args)) BuiltinResult_Real(result, Shader_GetSamplerIndex(shader, ArgString(args, 1)));
}

// The setters take at most four values; any beyond are not read.
void ReadUpToFour(int argc, const RValue* args, float values[4], int32_t* count)
{
    *count = std::clamp(argc - 1, 0, 4);
    // Argument 0 is the uniform, so values start at 1. A call with three arguments gives a count
    // of 2, and the two unused slots are filled with 0.
    for (int32_t i = 0; i < 4; ++i) values[i] = i < *count ? ArgFloat(args, 1 + i) : 0.0f;
}

void F_ShaderSetUniformI(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    float values[4];
    int32_t count = 0;
    // Any count is registered: a call without the uniform has no argument to read, and names none.
    const int32_t uniform = argc > 0 ? ArgInt32(args, 0) : -1;
    ReadUpToFour(argc, args, values, &count);
    FlushAndApply();
    Shader_SetUniformI(uniform, count, values);
}

void F_ShaderSetUniformF(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    float values[4];
    int32_t count = 0;
    // Any count is registered: a call without the uniform has no argument to read, and names none.
    const int32_t uniform = argc > 0 ? ArgInt32(args, 0) : -1;
    ReadUpToFour(argc, args, values, &count);
    // The arguments are read before this point; the uniform must change only after the flush, or
    // vertices already batched would be drawn with the new value.
    FlushAndApply();
    Shader_SetUniformF(uniform, count, values);
}

// The array argument of an array setter, flushed and applied; null after reporting.
const RefDynamicArrayOfRValue* UniformArray(int argc, const RValue* args, int32_t least)
{
    const RefDynamicArrayOfRValue* array = BuiltinArg_Array(argc, args, 1);
    if (!array) return ScriptErrorText("Illegal argument type"), nullptr;
    // Runs before the length test, so an array that is too short still flushes the batch, while an
    // argument that is no array does not.
    FlushAndApply();
    if (array->length < least) return ScriptErrorText("Illegal array count"), nullptr;
    return array;
}

void F_ShaderSetUniformIArray(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // An empty array is refused by the minimum of 1. The temporary vector lives until the setter
    // call ends, so its pointer is valid only during that call.
    if (const RefDynamicArrayOfRValue* array = UniformArray(argc, args, 1))
        Shader_SetUniformFArray(ArgInt32(args, 0), array->length, ArrayValues(array, true).data());
}

void F_ShaderSetUniformFArray(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (const RefDynamicArrayOfRValue* array = UniformArray(argc, args, 1))
        Shader_SetUniformFArray(ArgInt32(args, 0), array->length, ArrayValues(array, false).data());
}

// The bound is worked out in 64 bits, so no count wraps past the buffer's end.
void F_ShaderSetUniformFBuffer(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t uniform = ArgInt32(args, 0), id = ArgInt32(args, 1);
    const int32_t offset = ArgInt32(args, 2), count = ArgInt32(args, 3);
    IBuffer* buffer = Buffer_Get(id);
    if (!buffer) return ScriptError("Illegal Buffer Index %d", id);
    if (offset < 0) return ScriptError("Illegal Buffer Offset %d", offset);
    // The end of the read may touch the buffer's end but not pass it: with size 16 and offset 8, a
    // count of 2 ends at 16 and is accepted, while 3 ends at 20 and is refused. In 32 bits, 4
    // times 1073741824 would wrap to 0.
    if (count <= 0 || int64_t(offset) + 4 * int64_t(count) > buffer->size)
        return ScriptError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
    FlushAndApply();
    // Allocated only after the bound check, so a huge count is refused before it can ask for
    // memory.
    std::vector<float> values(size_t(count) + 4, 0.0f);
    for (int32_t i = 0; i < count; ++i) {
        RValue value = RValue_Real(0);
        // Values are read four bytes apart starting at the offset, which is in bytes while the
        // count is in floats.
        buffer->Peek(offset + 4 * i, BufferType_F32, &value);
        values[size_t(i)] = float(value.real);
    }
    Shader_SetUniformFArray(uniform, count, values.data());
}

void F_ShaderSetUniformMatrix(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    FlushAndApply();
    // Takes the world transform as it stands now; a later matrix_set does not update the uniform
    // by itself.
    const Matrix world = GR_GetMatrix(MatrixSlot_World);
    Shader_SetUniformMatrixArray(ArgInt32(args, 0), 1, world.m);
}

void F_ShaderSetUniformMatrixArray(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Only whole matrices are passed on: 35 elements give 35 / 16 = 2 matrices and the last 3
    // elements are ignored.
    if (const RefDynamicArrayOfRValue* array = UniformArray(argc, args, 16))
        Shader_SetUniformMatrixArray(ArgInt32(args, 0), array->length / 16, ArrayValues(array, false).data());
}

void F_ShaderIsCompiled(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, 0.0);
    // An empty error text counts as compiled; a bad handle keeps the 0 set above.
    if (const Shader* shader = ShaderArg(args)) BuiltinResult_Real(result, shader->errorText.empty() ? 1.0 : 0.0);
}

void F_ShadersAreSupported(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(result, 1.0); }

// A texture that resolves to none unbinds the stage; one that cannot be drawn now leaves it.
void F_TextureSetStage(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Vertices already batched must be drawn with the texture they were built for, so the flush
    // comes before the stage changes.
    VertexBuilder_Flush();
    const int32_t stage = ArgInt32(args, 0);
    const TextureReference reference = TextureReference_FromArgument(args, 1);
    if (reference.textureId < 0) return GR_D3D_SetTexture(stage, nullptr);
    if (D3DTexture* native = TextureReference_Native(reference)) GR_D3D_SetTexture(stage, native);
}

// The entry of a texture that can be drawn now, or null.
const TextureEntry* ResidentEntry(const RValue* args)
{
    const TextureReference reference = TextureReference_FromArgument(args, 0);
    // The entry is looked up only once the reference yields a native texture, so callers treat
    // null as nothing to measure.
    return TextureReference_Native(reference) ? GR_Texture_GetEntry(reference.textureId) : nullptr;
}

void F_TextureGetTexelWidth(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const TextureEntry* entry = ResidentEntry(args);
    // Without an entry the answer is 1.0, so a script that divides by the texel size does not
    // divide by zero in that case.
    BuiltinResult_Real(result, entry ? entry->texelWidth : 1.0);
}

void F_TextureGetTexelHeight(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const TextureEntry* entry = ResidentEntry(args);
    BuiltinResult_Real(result, entry ? entry->texelHeight : 1.0);
}

}  // namespace

// The number is the argument count a builtin is registered with, and -1 accepts any count. The two
// setters registered that way therefore check argc themselves before reading the uniform.
void Shader_Register()
{
    Builtin_Register("shader_set", F_ShaderSet, 1);
    Builtin_Register("shader_get_name", F_ShaderGetName, 1);
    Builtin_Register("shader_reset", F_ShaderReset, 1);
    Builtin_Register("shader_current", F_ShaderCurrent, 0);
    Builtin_Register("shader_get_uniform", F_ShaderGetUniform, 2);
    Builtin_Register("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2);
    Builtin_Register("shader_set_uniform_i", F_ShaderSetUniformI, -1);
    Builtin_Register("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2);
    Builtin_Register("shader_set_uniform_f", F_ShaderSetUniformF, -1);
    Builtin_Register("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2);
    Builtin_Register("shader_set_uniform_f_buffer", F_ShaderSetUniformFBuffer, 4);
    Builtin_Register("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1);
    Builtin_Register("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2);
    Builtin_Register("shader_is_compiled", F_ShaderIsCompiled, 1);
    Builtin_Register("shaders_are_supported", F_ShadersAreSupported, 0);
    Builtin_Register("texture_set_stage", F_TextureSetStage, 2);
    Builtin_Register("texture_get_texel_width", F_TextureGetTexelWidth, 1);
    Builtin_Register("texture_get_texel_height", F_TextureGetTexelHeight, 1);
}
