// Shader assets: the SHDR chunk's entries as Shader records, each turned into a device shader pair
// (D3DShader) with its constant buffers, samplers, uniforms and vertex inputs; the bound and the
// pending shader; the built-in uniforms uploaded when a shader is bound; and the uniform setters,
// which write CPU copies that the batch sends before each draw. Stages are GLSL text. Main thread
// only. Invariant: a uniform's bytes lie inside its constant buffer's CPU copy, and uniform
// indices and built-in handles survive a device re-creation.
#pragma once

#include "core/data_image/data_image_reader.h"
#include "gfx/state/input_layout_cache.h"
#include "platform/gpu/gpu_device.h"

#include <cstdint>
#include <string>
#include <vector>

// A compiled stage as the data file describes it, its names and code copied out of the image.
struct ShaderStage {
    struct Buffer {
        std::string name;
        int32_t slot, size;
    };
    struct Uniform {
        std::string name;
        int32_t buffer, offset, size, type, columns, rows, elements;
    };
    struct Sampler {
        std::string name;
        int32_t slot;
    };
    struct Input {
        std::string semantic;
        int32_t index;
    };
    int32_t header = 0;
    std::vector<Buffer> buffers;
    std::vector<Uniform> uniforms;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::string code;
};

constexpr int32_t kUniformType_Matrix = 5;

struct ShaderConstantBuffer {
    int32_t slot, size, stage;  // stage 0 vertex, 1 pixel
    std::vector<uint8_t> cpu;
    GpuBuffer* buffer;
    bool dirty;
};

struct ShaderSampler {
    std::string name;
    int32_t slot, stage;
};

struct ShaderUniform {
    std::string name;
    uint8_t* data;  // inside the CPU copy of its buffer
    int32_t buffer, offset, size, type, columns, rows, elements;
};

struct D3DShader {
    GpuVertexShader* vertexShader;
    GpuPixelShader* pixelShader;
    ShaderStage vertex, pixel;
    std::vector<ShaderConstantBuffer> buffers;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderUniform> uniforms;
    std::vector<ShaderInputSemantic> semantics;
    InputLayoutCache layouts;
};

struct ShaderBlob {
    const uint8_t* data;
    int32_t length;
};

struct Shader {
    int32_t index;
    const char* name;
    int32_t kind;                 // bit 31 cleared
    const char* texts[6];         // kept, not read
    // The two stages in the image, null when absent; a lone one is its stage's failure message.
    const uint8_t* vertexStage;
    const uint8_t* pixelStage;
    ShaderBlob blobs[4];
    const uint8_t* moreBlobs[2];
    bool failed;                  // errorText holds why
    std::string errorText;
    uint8_t failingStage;         // 0 vertex, 1 pixel
    std::vector<const char*> attributes;
    ShaderStage vertex, pixel;    // loaded when both slots are present
    int32_t d3dIndex;             // -1 without a device pair
    int32_t baseTextureSlot;
    int32_t matrices, lightDirection, lightPosRange, lightColour, ambientColour, lightingEnabled;
};

extern std::vector<Shader*> ShaderTable;
extern std::vector<D3DShader*> D3DShaderTable;
extern Shader* BoundShader;
extern Shader* PendingShader;
extern bool ShaderDirty;
// The texture stage of the batch's texture: 0 without a shader, -1 for a shader that samples none.
extern int32_t ShaderBaseTextureStage;

// Frees earlier shaders and loads every entry; a structurally bad chunk fails the load through
// the reader. A shader that does not compile is kept with its error text.
void Shader_LoadChunk(DataImageReader& reader);
void Shader_FreeAll();
int32_t Shader_FindByName(const char* name);
// The shader of a table slot; null outside the table and for an empty slot.
Shader* Shader_GetByIndex(int32_t index);
bool Shader_Exists(int32_t index);
const char* Shader_GetName(int32_t index);
bool Shader_CreateNative(Shader* shader);
D3DShader* Shader_Native(const Shader* shader);
void Shader_SetPending(Shader* shader);
// Binds the pending shader and uploads its built-in uniforms; a shader with an error text
// reports it.
void Shader_Apply();
void Shader_SetByHandle(int32_t index);
// A uniform by "name" or "_name", a sampler slot by "name" or "sampler__name"; -1 when none.
int32_t Shader_GetUniformIndex(const Shader* shader, const char* name);
int32_t Shader_GetSamplerIndex(const Shader* shader, const char* name);
// Writes to the bound shader; false without one or for an index outside its uniforms. F and I
// take 1 to 4 values (more are cut to 4).
bool Shader_SetUniformF(int32_t uniform, int32_t count, const float* values);
bool Shader_SetUniformI(int32_t uniform, int32_t count, const float* values);
bool Shader_SetUniformFArray(int32_t uniform, int32_t count, const float* values);
bool Shader_SetUniformMatrixArray(int32_t uniform, int32_t count, const float* values);
// The world, view or projection changed while a shader is bound: its vl_Matrices again.
void Shader_UploadMatrices();

// The draw path: dirty buffers to the GPU, then every buffer bound at its slot.
void D3DShader_ApplyConstantBuffers(D3DShader* shader);
GpuInputLayout* D3DShader_GetInputLayout(D3DShader* shader, int32_t format);
// Device loss: release what the device made, then make it again with the same indices.
void D3DShader_ReleaseAll();
void D3DShader_RecreateAll();
