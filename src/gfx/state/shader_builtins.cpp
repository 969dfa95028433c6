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
    if (index >= 0 && size_t(index) < ShaderTable.size()) return ShaderTable[size_t(index)];
    ScriptErrorText("Illegal shader handle");
    return nullptr;
}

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
            const int32_t word = ArgInt32(array->elements, i);
            std::memcpy(&values[size_t(i)], &word, 4);
        } else {
            values[size_t(i)] = ArgFloat(array->elements, i);
        }
    }
    return values;
}

void shader_set(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { Shader_SetByHandle(ArgInt32(args, 0)); }

void shader_get_name(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = ArgInt32(args, 0);
    if (index < 0 || size_t(index) >= ShaderTable.size()) return ScriptError("Illegal shader index %d", index);
    RValueSetString(&result, Shader_GetName(index));
}

void shader_reset(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    VertexBuilder_Flush();
    Shader_SetPending(nullptr);
    if (ShaderDirty) Shader_Apply();
}

void shader_current(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, PendingShader ? PendingShader->index : -1);
}

void shader_get_uniform(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    if (const Shader* shader = ShaderArg(args)) BuiltinResult_Real(result, Shader_GetUniformIndex(shader, ArgString(args, 1)));
}

void shader_get_sampler_index(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    if (const Shader* shader = ShaderArg(args)) BuiltinResult_Real(result, Shader_GetSamplerIndex(shader, ArgString(args, 1)));
}

// The setters take at most four values; any beyond are not read.
void ReadUpToFour(int argc, const RValue* args, float values[4], int32_t* count)
{
    *count = std::clamp(argc - 1, 0, 4);
    for (int32_t i = 0; i < 4; ++i) values[i] = i < *count ? ArgFloat(args, 1 + i) : 0.0f;
}

void shader_set_uniform_i(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    float values[4];
    int32_t count = 0;
    const int32_t uniform = ArgInt32(args, 0);
    ReadUpToFour(argc, args, values, &count);
    FlushAndApply();
    Shader_SetUniformI(uniform, count, values);
}

void shader_set_uniform_f(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    float values[4];
    int32_t count = 0;
    const int32_t uniform = ArgInt32(args, 0);
    ReadUpToFour(argc, args, values, &count);
    FlushAndApply();
    Shader_SetUniformF(uniform, count, values);
}

// The array argument of an array setter, flushed and applied; null after reporting.
const RefDynamicArrayOfRValue* UniformArray(int argc, const RValue* args, int32_t least)
{
    const RefDynamicArrayOfRValue* array = BuiltinArg_Array(argc, args, 1);
    if (!array) return ScriptErrorText("Illegal argument type"), nullptr;
    FlushAndApply();
    if (array->length < least) return ScriptErrorText("Illegal array count"), nullptr;
    return array;
}

void shader_set_uniform_i_array(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (const RefDynamicArrayOfRValue* array = UniformArray(argc, args, 1))
        Shader_SetUniformFArray(ArgInt32(args, 0), array->length, ArrayValues(array, true).data());
}

void shader_set_uniform_f_array(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (const RefDynamicArrayOfRValue* array = UniformArray(argc, args, 1))
        Shader_SetUniformFArray(ArgInt32(args, 0), array->length, ArrayValues(array, false).data());
}

// The bound is worked out in 64 bits, so no count wraps past the buffer's end.
void shader_set_uniform_f_buffer(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t uniform = ArgInt32(args, 0), id = ArgInt32(args, 1);
    const int32_t offset = ArgInt32(args, 2), count = ArgInt32(args, 3);
    IBuffer* buffer = Buffer_Get(id);
    if (!buffer) return ScriptError("Illegal Buffer Index %d", id);
    if (offset < 0) return ScriptError("Illegal Buffer Offset %d", offset);
    if (count <= 0 || int64_t(offset) + 4 * int64_t(count) > buffer->size)
        return ScriptError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
    FlushAndApply();
    std::vector<float> values(size_t(count) + 4, 0.0f);
    for (int32_t i = 0; i < count; ++i) {
        RValue value = RValue_Real(0);
        buffer->Peek(offset + 4 * i, BufferType_F32, &value);
        values[size_t(i)] = float(value.real);
    }
    Shader_SetUniformFArray(uniform, count, values.data());
}

void shader_set_uniform_matrix(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    FlushAndApply();
    const Matrix world = GR_GetMatrix(MatrixSlot_World);
    Shader_SetUniformMatrixArray(ArgInt32(args, 0), 1, world.m);
}

void shader_set_uniform_matrix_array(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (const RefDynamicArrayOfRValue* array = UniformArray(argc, args, 16))
        Shader_SetUniformMatrixArray(ArgInt32(args, 0), array->length / 16, ArrayValues(array, false).data());
}

void shader_is_compiled(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, 0.0);
    if (const Shader* shader = ShaderArg(args)) BuiltinResult_Real(result, shader->errorText.empty() ? 1.0 : 0.0);
}

void shaders_are_supported(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(result, 1.0); }

// A texture that resolves to none unbinds the stage; one that cannot be drawn now leaves it.
void texture_set_stage(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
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
    return TextureReference_Native(reference) ? GR_Texture_GetEntry(reference.textureId) : nullptr;
}

void texture_get_texel_width(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const TextureEntry* entry = ResidentEntry(args);
    BuiltinResult_Real(result, entry ? entry->texelWidth : 1.0);
}

void texture_get_texel_height(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const TextureEntry* entry = ResidentEntry(args);
    BuiltinResult_Real(result, entry ? entry->texelHeight : 1.0);
}

}  // namespace

void Shader_Register()
{
    Builtin_Register("shader_set", shader_set, 1);
    Builtin_Register("shader_get_name", shader_get_name, 1);
    Builtin_Register("shader_reset", shader_reset, 1);
    Builtin_Register("shader_current", shader_current, 0);
    Builtin_Register("shader_get_uniform", shader_get_uniform, 2);
    Builtin_Register("shader_get_sampler_index", shader_get_sampler_index, 2);
    Builtin_Register("shader_set_uniform_i", shader_set_uniform_i, -1);
    Builtin_Register("shader_set_uniform_i_array", shader_set_uniform_i_array, 2);
    Builtin_Register("shader_set_uniform_f", shader_set_uniform_f, -1);
    Builtin_Register("shader_set_uniform_f_array", shader_set_uniform_f_array, 2);
    Builtin_Register("shader_set_uniform_f_buffer", shader_set_uniform_f_buffer, 4);
    Builtin_Register("shader_set_uniform_matrix", shader_set_uniform_matrix, 1);
    Builtin_Register("shader_set_uniform_matrix_array", shader_set_uniform_matrix_array, 2);
    Builtin_Register("shader_is_compiled", shader_is_compiled, 1);
    Builtin_Register("shaders_are_supported", shaders_are_supported, 0);
    Builtin_Register("texture_set_stage", texture_set_stage, 2);
    Builtin_Register("texture_get_texel_width", texture_get_texel_width, 1);
    Builtin_Register("texture_get_texel_height", texture_get_texel_height, 1);
}
