/*
 * Turns loaded shader records into device shader pairs and keeps the selected pair's uniforms and
 * textures in step with the program's state. A Shader refers to its D3DShader by position in
 * D3DShaderTable, and most lookups and writes go through that index, so a failed shader simply
 * finds nothing. Selecting a shader only changes PendingShader; Shader_Apply makes it the bound
 * one and uploads the built-in matrices and lights. Uniform writes land in CPU copies and mark the
 * buffer dirty, and D3DShader_ApplyConstantBuffers sends them. On device loss D3DShader_ReleaseAll
 * must run before D3DShader_RecreateAll, which rebuilds from the stages each pair keeps.
 */
#include "gfx/state/shaders.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/light_builtins.h"
#include "gfx/state/shader_compile_failure.h"
#include "gfx/state/transforms.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

std::vector<Shader*> ShaderTable;
// Entries are not removed one by one, because each Shader's d3dIndex is a position in this table.
std::vector<D3DShader*> D3DShaderTable;
Shader* BoundShader = nullptr;
Shader* PendingShader = nullptr;
bool ShaderDirty = false;
int32_t ShaderBaseTextureStage = 0;

namespace {

// Gives the 1-based place in the list, ignoring case: "normal" is 3. An unknown semantic counts as
// TEXCOORD, which is 4.
int32_t UsageOfSemantic(const std::string& name)
{
    static const char* const names[] = {"POSITION", "COLOR", "NORMAL", "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES",
                                        "PSIZE", "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG"};
    for (int32_t i = 0; i < 12; ++i)
        if (strcasecmp(name.c_str(), names[i]) == 0) return i + 1;
    return 4;
}

// The CPU copy gets its final size here, zero-filled. Uniforms keep raw pointers into it, so it
// must not be resized afterwards.
void AddStageBuffers(D3DShader* shader, const ShaderStage& stage, int32_t stageIndex)
{
    for (const ShaderStage::Buffer& buffer : stage.buffers)
        shader->buffers.push_back({buffer.slot, std::max(buffer.size, 0), stageIndex,
                                   std::vector<uint8_t>(size_t(std::max(buffer.size, 0))), nullptr, true});
}

// A uniform outside its buffer's CPU copy would be written past it: it is dropped.
void AddStageUniforms(D3DShader* shader, const ShaderStage& stage, int32_t firstBuffer, size_t bufferEnd)
{
    for (const ShaderStage::Uniform& u : stage.uniforms) {
        // A stage numbers its buffers from 0, but the pair holds them in one list. With 2 vertex
        // buffers, pixel buffer 0 is entry 2. bufferEnd keeps a vertex uniform from landing in a
        // pixel buffer.
        int64_t buffer = int64_t(firstBuffer) + u.buffer;
        if (u.buffer < 0 || buffer >= int64_t(bufferEnd)) continue;
        ShaderConstantBuffer& target = shader->buffers[size_t(buffer)];
        // Summed in 64 bits so that a large offset plus size cannot wrap. In a 64-byte buffer,
        // offset 48 with size 16 just fits and offset 52 does not.
        if (u.offset < 0 || u.size < 0 || int64_t(u.offset) + u.size > target.size) {
            DebugConsolePrintf("Shader uniform %s lies outside its constant buffer; it is left out\n", u.name.c_str());
            continue;
        }
        shader->uniforms.push_back({u.name, target.cpu.data() + u.offset, int32_t(buffer), u.offset, u.size, u.type,
                                    u.columns, u.rows, u.elements});
    }
}

// What a device makes of the stages: shader objects, buffers, samplers, uniforms and inputs.
// -1 or -2 when the vertex or pixel stage fails (the device's log says why).
int32_t MakeShaderObjects(D3DShader* shader)
{
    // Any failing return may leave objects already made in the pair; both callers then pass it to
    // ReleaseShaderObjects.
    if (!GR_D3D_Device) return -1;
    const ShaderStage& v = shader->vertex;
    const ShaderStage& p = shader->pixel;
    if (!GpuSucceeded(GR_D3D_Device->CreateVertexShader(v.code.data(), v.code.size(), &shader->vertexShader)))
        return -1;
    if (!GpuSucceeded(GR_D3D_Device->CreatePixelShader(p.code.data(), p.code.size(), &shader->pixelShader)))
        return -2;
    // A pair that does not link is blamed on the stage its log names alone, else on the pixel stage.
    if (!GpuSucceeded(GR_D3D_Device->LinkShaders(shader->vertexShader, shader->pixelShader))) {
        const char* log = GR_D3D_Device->LastShaderLog();
        return std::strstr(log, "vertex") && !std::strstr(log, "fragment") ? -1 : -2;
    }
    // A re-created pair keeps its buffers' CPU copies, so values set before a device loss stay.
    if (shader->buffers.empty()) {
        AddStageBuffers(shader, v, 0);
        AddStageBuffers(shader, p, 1);
    }
    for (ShaderConstantBuffer& buffer : shader->buffers) {
        // The new GPU buffer has not received the CPU copy yet, so the next draw must send it.
        buffer.dirty = true;
        GpuBufferDesc desc = {uint32_t(buffer.size), GpuUsage_Default, GpuBind_ConstantBuffer};
        GR_D3D_CheckHR(GR_D3D_Device->CreateBuffer(desc, &buffer.buffer), "GR_D3D_Device->CreateBuffer", __FILE__,
            __LINE__);
    }
    for (const ShaderStage::Sampler& s : v.samplers) shader->samplers.push_back({s.name, s.slot, 0});
    for (const ShaderStage::Sampler& s : p.samplers) shader->samplers.push_back({s.name, s.slot, 1});
    // Vertex uniforms come first, then pixel ones, in file order. Rebuilding from the same stages
    // therefore gives the same indices, which the built-in handles and callers keep across a
    // device loss.
    AddStageUniforms(shader, v, 0, v.buffers.size());
    AddStageUniforms(shader, p, int32_t(v.buffers.size()), shader->buffers.size());
    for (const ShaderStage::Input& input : v.inputs)
        shader->semantics.push_back({UsageOfSemantic(input.semantic), uint32_t(input.index)});
    return 0;
}

// The buffer list stays, with its CPU copies, for MakeShaderObjects to reuse. The other lists are
// emptied because they are appended to again on re-creation; until then uniform writes find no
// uniform and return false.
void ReleaseShaderObjects(D3DShader* shader)
{
    InputLayoutCache_Release(&shader->layouts);
    for (ShaderConstantBuffer& buffer : shader->buffers) GpuReleaseAndNull(buffer.buffer);
    GpuReleaseAndNull(shader->pixelShader);
    GpuReleaseAndNull(shader->vertexShader);
    shader->samplers.clear();
    shader->uniforms.clear();
    shader->semantics.clear();
}

// Clearing d3dIndex makes Shader_Native return null, so lookups and uniform writes on this shader
// do nothing.
void Fail(Shader* shader, uint8_t stage, std::string text)
{
    shader->failed = true;
    shader->failingStage = stage;
    shader->errorText = std::move(text);
    shader->d3dIndex = -1;
}

// The first match wins, so a vertex uniform hides a pixel uniform of the same name. "_tint" is
// found as "tint" or "_tint".
int32_t FindUniform(const D3DShader* native, const char* name)
{
    for (size_t i = 0; i < native->uniforms.size(); ++i) {
        const std::string& candidate = native->uniforms[i].name;
        if (candidate == name || (candidate[0] == '_' && candidate.compare(1, std::string::npos, name) == 0))
            return int32_t(i);
    }
    return -1;
}

// The pointer lasts only until the pair's uniform list is rebuilt, so it is looked up anew for
// each write.
ShaderUniform* BoundUniform(int32_t index, D3DShader** owner)
{
    D3DShader* native = Shader_Native(BoundShader);
    if (!native || index < 0 || size_t(index) >= native->uniforms.size()) return nullptr;
    *owner = native;
    return &native->uniforms[size_t(index)];
}

void MarkDirty(D3DShader* native, const ShaderUniform& u) { native->buffers[size_t(u.buffer)].dirty = true; }

// Writes bytes to a uniform by its kind: short-vector arrays at a 16-byte stride, kind-1
// matrices transposed (never more than the uniform holds), anything else as it is.
void SetUniformData(D3DShader* native, ShaderUniform& u, const void* source, int32_t bytes)
{
    const auto* from = static_cast<const uint8_t*>(source);
    if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
        int32_t element = 4 * u.columns;
        // Zero columns give an element size of 0, which ends in the "too little" message instead
        // of a division by zero.
        int32_t whole = element > 0 ? bytes / element : 0;
        int32_t rest = bytes - whole * element;
        if (whole == 0) {
            DebugConsolePrintf("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        // The end of the last byte written, without padding after it. For 3 columns and 28 bytes,
        // element is 12, whole 2 and rest 4, so the end is 32 + 4 = 36; with 24 bytes it is 16 +
        // 12 = 28.
        int64_t end = rest > 0 ? 16ll * whole + rest : 16ll * (whole - 1) + element;
        if (end > u.size) {
            DebugConsolePrintf("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        for (int32_t i = 0; i < whole; ++i) std::memcpy(u.data + 16 * i, from + element * i, size_t(element));
        if (rest > 0) std::memcpy(u.data + 16 * whole, from + element * whole, size_t(rest));
    } else if (BoundShader->kind == 1 && u.columns == 4 && u.rows == 4 && u.type == kUniformType_Matrix) {
        // Only whole matrices are written: 200 bytes into a 256-byte uniform give 200 / 64 = 3,
        // and the last 8 bytes are left out.
        int32_t matrices = std::min(bytes / 64, u.size / 64);
        for (int32_t m = 0; m < matrices; ++m) {
            float values[16];
            std::memcpy(values, from + 64 * m, 64);
            float transposed[16];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) transposed[c * 4 + r] = values[r * 4 + c];
            std::memcpy(u.data + 64 * m, transposed, 64);
        }
    } else {
        // Excess data is cut to the uniform's size, and shorter data leaves the rest of its old
        // value in place.
        std::memcpy(u.data, from, size_t(std::min(bytes, u.size)));
    }
    MarkDirty(native, u);
}

// True means that the uniform exists, not that the bytes were taken: SetUniformData may still
// refuse them with a console message.
bool SetUniform(int32_t index, const void* data, int32_t bytes)
{
    D3DShader* native = nullptr;
    ShaderUniform* u = BoundUniform(index, &native);
    if (!u) return false;
    SetUniformData(native, *u, data, bytes);
    return true;
}

void UploadShaderLights(const Shader* shader)
{
    const ScriptLights& lights = LightTable;
    float ambient[4];
    // The lowest byte becomes the first component: 0x000080FF gives 1.0, then 128 / 255 or about
    // 0.5, then 0 and 0.
    for (int i = 0; i < 4; ++i) ambient[i] = float((lights.ambient >> (8 * i)) & 0xFF) / 255.0f;
    // Room for 8 lights of 4 floats, so kLightCount must not exceed 8 without enlarging these
    // arrays and the counts of 32 below.
    float directions[32], positions[32], colours[32];
    for (int light = 0; light < kLightCount; ++light) {
        const ScriptLight& l = lights.lights[light];
        for (int i = 0; i < 4; ++i) {
            directions[4 * light + i] = l.direction[i];
            positions[4 * light + i] = l.posRange[i];
            // A light whose enabled value is 0 is sent with a zero colour, so the shader needs no
            // separate flag per light.
            colours[4 * light + i] = l.colour[i] * l.enabled;
        }
    }
    if (shader->ambientColour >= 0) Shader_SetUniformFArray(shader->ambientColour, 4, ambient);
    if (shader->lightDirection >= 0) Shader_SetUniformFArray(shader->lightDirection, 32, directions);
    if (shader->lightColour >= 0) Shader_SetUniformFArray(shader->lightColour, 32, colours);
    if (shader->lightPosRange >= 0) Shader_SetUniformFArray(shader->lightPosRange, 32, positions);
    if (shader->lightingEnabled >= 0) {
        int32_t on = lights.lightingOn ? 1 : 0;
        // Goes straight to SetUniform because the value is already an integer, while
        // Shader_SetUniformI takes floats.
        SetUniform(shader->lightingEnabled, &on, 4);
    }
}

// The compile-error header reads the stage and the name while the report is made.
struct ShaderErrorReport {
    explicit ShaderErrorReport(const Shader* shader)
    {
        LastShaderCompileFailure = {shader->failingStage == 1, shader->name, true};
    }
    // Runs however the scope is left, even by an exception out of the error call, so later errors
    // do not get the shader header.
    ~ShaderErrorReport() { LastShaderCompileFailure.reporting = false; }
};

}  // namespace

// The bound and pending pointers are cleared before the records they name are deleted. Device
// objects need the explicit release, since D3DShader holds them as raw pointers that its deletion
// would not free.
void Shader_FreeAll()
{
    BoundShader = PendingShader = nullptr;
    ShaderDirty = false;
    ShaderBaseTextureStage = 0;
    for (D3DShader* native : D3DShaderTable) {
        ReleaseShaderObjects(native);
        delete native;
    }
    D3DShaderTable.clear();
    for (Shader* shader : ShaderTable) delete shader;
    ShaderTable.clear();
}

int32_t Shader_FindByName(const char* name)
{
    for (const Shader* shader : ShaderTable)
        if (shader && name && std::strcmp(shader->name, name) == 0) return shader->index;
    return -1;
}

Shader* Shader_GetByIndex(int32_t index)
{
    return index >= 0 && size_t(index) < ShaderTable.size() ? ShaderTable[size_t(index)] : nullptr;
}

bool Shader_Exists(int32_t index) { return Shader_GetByIndex(index) != nullptr; }

const char* Shader_GetName(int32_t index)
{
    const Shader* shader = Shader_GetByIndex(index);
    return shader != nullptr ? shader->name : "<undefined>";
}

D3DShader* Shader_Native(const Shader* shader)
{
    if (!shader || shader->d3dIndex < 0 || size_t(shader->d3dIndex) >= D3DShaderTable.size()) return nullptr;
    return D3DShaderTable[size_t(shader->d3dIndex)];
}

// Needs both stages. A lone stage is really a message and becomes the error text; with neither, it
// returns false without setting failed, which Shader_LoadChunk handles. On success D3DShaderTable
// owns the new pair.
bool Shader_CreateNative(Shader* shader)
{
    if (!shader->vertexStage || !shader->pixelStage) {
        shader->d3dIndex = -1;
        const uint8_t* message = shader->vertexStage ? shader->vertexStage : shader->pixelStage;
        if (message) Fail(shader, shader->vertexStage ? 0 : 1, reinterpret_cast<const char*>(message));
        return false;
    }
    auto* native = new D3DShader{};
    // The pair keeps its own copy of the stages, so that it can be rebuilt without its Shader
    // record.
    native->vertex = shader->vertex;
    native->pixel = shader->pixel;
    int32_t result = MakeShaderObjects(native);
    if (result < 0) {
        const char* log = GR_D3D_Device ? GR_D3D_Device->LastShaderLog() : "";
        // Copied into a string before the objects are released, as the log text belongs to the
        // device.
        std::string text = *log ? log
                         : result == -1 ? "Vertex shader not compatible with this device"
                                        : "Pixel shader not compatible with this device";
        ReleaseShaderObjects(native);
        delete native;
        Fail(shader, result == -1 ? 0 : 1, text);
        return false;
    }
    D3DShaderTable.push_back(native);
    shader->d3dIndex = int32_t(D3DShaderTable.size() - 1);
    // These lookups go through d3dIndex, so they must follow its assignment. Names the shader does
    // not have give -1, and the uploads skip them.
    shader->baseTextureSlot = Shader_GetSamplerIndex(shader, "vl_BaseTexture");
    shader->matrices = Shader_GetUniformIndex(shader, "vl_Matrices");
    shader->lightDirection = Shader_GetUniformIndex(shader, "vl_Lights_Direction");
    shader->lightPosRange = Shader_GetUniformIndex(shader, "vl_Lights_PosRange");
    shader->lightColour = Shader_GetUniformIndex(shader, "vl_Lights_Colour");
    shader->ambientColour = Shader_GetUniformIndex(shader, "vl_AmbientColour");
    shader->lightingEnabled = Shader_GetUniformIndex(shader, "vl_LightingEnabled");
    return true;
}

// Nothing is bound here. Going from bound A to B and back to A before an apply leaves ShaderDirty
// false, so no flush is needed.
void Shader_SetPending(Shader* shader)
{
    if (shader != PendingShader) PendingShader = shader;
    ShaderDirty = PendingShader != BoundShader;
}

void Shader_Apply()
{
    // The batch is flushed while BoundShader is still the old shader, the one its vertices were
    // queued under.
    VertexBuilder_Flush();
    BoundShader = PendingShader;
    ShaderDirty = false;
    if (BoundShader && BoundShader->failed) {
        ShaderErrorReport report(BoundShader);
        ScriptError("%s\n", BoundShader->errorText.c_str());
    }
    if (!BoundShader) {
        ShaderBaseTextureStage = 0;
        return;
    }
    // If the error call above returns, a failed shader still gets here; its handles are all -1, so
    // the uploads below write nothing.
    ShaderBaseTextureStage = BoundShader->baseTextureSlot;
    Shader_UploadMatrices();
    UploadShaderLights(BoundShader);
}

// -1 selects no shader; any other index outside the table is an error and leaves the selection as
// it was.
void Shader_SetByHandle(int32_t index)
{
    if (index != -1 && (index < 0 || size_t(index) >= ShaderTable.size())) return ScriptError("Illegal shader handle");
    Shader_SetPending(index == -1 ? nullptr : ShaderTable[size_t(index)]);
    if (ShaderDirty) Shader_Apply();
}

int32_t Shader_GetUniformIndex(const Shader* shader, const char* name)
{
    const D3DShader* native = Shader_Native(shader);
    if (!native || !name) return -1;
    return FindUniform(native, name);
}

// Returns the sampler's stage slot, not its place in the list. The 9 is the length of "sampler__",
// so "sampler__noise" is found as "noise". Vertex samplers are searched first.
int32_t Shader_GetSamplerIndex(const Shader* shader, const char* name)
{
    const D3DShader* native = Shader_Native(shader);
    if (!native || !name) return -1;
    for (const ShaderSampler& sampler : native->samplers)
        if (sampler.name == name || (sampler.name.rfind("sampler__", 0) == 0 && sampler.name.compare(9, std::string::npos, name) == 0))
            return sampler.slot;
    return -1;
}

bool Shader_SetUniformF(int32_t uniform, int32_t count, const float* values)
{
    return SetUniform(uniform, values, 4 * std::clamp(count, 0, 4));
}

bool Shader_SetUniformI(int32_t uniform, int32_t count, const float* values)
{
    int32_t integers[4] = {};
    count = std::clamp(count, 0, 4);
    for (int32_t i = 0; i < count; ++i) {
        // Converting NaN or an out-of-range float to int is undefined in C++, so NaN becomes 0 and
        // the rest is clamped. The upper test uses 2147483648 because a float cannot hold
        // INT32_MAX exactly.
        float v = values[i];
        integers[i] = v != v ? 0 : v <= -2147483648.0f ? INT32_MIN : v >= 2147483648.0f ? INT32_MAX : int32_t(v);
    }
    return SetUniform(uniform, integers, 4 * count);
}

// There is no upper limit on count here; SetUniformData checks or cuts the size. The caller must
// supply as many floats as count says.
bool Shader_SetUniformFArray(int32_t uniform, int32_t count, const float* values)
{
    return SetUniform(uniform, values, 4 * std::max(count, 0));
}

bool Shader_SetUniformMatrixArray(int32_t uniform, int32_t count, const float* values)
{
    return SetUniform(uniform, values, 64 * std::max(count, 0));
}

void Shader_UploadMatrices()
{
    if (!BoundShader || BoundShader->matrices < 0) return;
    float matrices[5 * 16];
    // Slots 0 to 4 are packed in order into 5 * 64 = 320 bytes, the layout that vl_Matrices must
    // follow.
    for (int slot = 0; slot < 5; ++slot) std::memcpy(matrices + 16 * slot, GR_GetMatrix(slot).m, 64);
    Shader_SetUniformMatrixArray(BoundShader->matrices, 5, matrices);
}

void D3DShader_ApplyConstantBuffers(D3DShader* shader)
{
    for (ShaderConstantBuffer& buffer : shader->buffers) {
        if (buffer.dirty && buffer.buffer) {
            GR_D3D_Context->UpdateSubresource(buffer.buffer, 0, nullptr, buffer.cpu.data(), 0);
            buffer.dirty = false;
        }
        // Clean buffers are bound too, since another pair may have used the same slots since the
        // last draw. Each stage has its own slot numbers, so slot 0 can serve both.
        if (buffer.stage == 0) GR_D3D_Context->VSSetConstantBuffers(uint32_t(buffer.slot), 1, &buffer.buffer);
        else GR_D3D_Context->PSSetConstantBuffers(uint32_t(buffer.slot), 1, &buffer.buffer);
    }
}

// The layout is cached in the shader itself, because it depends on this vertex stage's code and
// inputs as well as on the format.
GpuInputLayout* D3DShader_GetInputLayout(D3DShader* shader, int32_t format)
{
    return GR_GetInputLayout(format, &shader->layouts, shader->semantics.data(), int32_t(shader->semantics.size()),
        shader->vertex.code.data(), shader->vertex.code.size());
}

void D3DShader_ReleaseAll()
{
    for (D3DShader* native : D3DShaderTable) ReleaseShaderObjects(native);
}

void D3DShader_RecreateAll()
{
    // A pair that cannot be rebuilt stays in its place, emptied, so the d3dIndex of the others
    // still holds.
    for (D3DShader* native : D3DShaderTable)
        if (MakeShaderObjects(native) < 0) ReleaseShaderObjects(native);
}
