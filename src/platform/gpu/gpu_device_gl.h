// The OpenGL back end of the device layer (internal to its three source files). Targets keep
// the top-left origin of the layer: framebuffer objects draw with an upper-left clip origin, so
// a texture's first memory row is the top; the window's framebuffer is bottom-up, so it draws
// with a lower-left origin and its viewport and scissor are flipped. The GL context of the
// device's window must be current for every call.
#pragma once

#include "platform/gpu/gpu_device.h"

#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

struct GlFormat {
    GLenum internalFormat, format, type;
};

const GlFormat& GlFormat_Of(GpuFormat format);

// The texture unit used for uploads, above every unit a shader samples.
constexpr GLenum kGlScratchTextureUnit = GL_TEXTURE0 + kGpuTextureSlots;

class GlBuffer final : public GpuBuffer {
public:
    GlBuffer(GpuDevice* device, const GpuBufferDesc& desc, GLuint name) : GpuBuffer(device, desc), name(name) {}
    ~GlBuffer() override { glDeleteBuffers(1, &name); }
    const GLuint name;
};

// Exactly one of the three stores is used; the back buffer uses none (it is framebuffer 0).
class GlTexture final : public GpuTexture2D {
public:
    GlTexture(GpuDevice* device, const GpuTexture2DDesc& desc, bool backBuffer)
        : GpuTexture2D(device, desc, backBuffer)
    {
    }
    ~GlTexture() override;
    GLuint texture = 0;       // sampled or single-sample colour textures
    GLuint renderbuffer = 0;  // multisampled colour and depth-stencil targets
    std::unique_ptr<uint8_t[]> staging;
};

class GlSampler final : public GpuSamplerState {
public:
    GlSampler(GpuDevice* device, const GpuSamplerDesc& desc, GLuint name) : GpuSamplerState(device, desc), name(name) {}
    ~GlSampler() override { glDeleteSamplers(1, &name); }
    const GLuint name;
};

// Forgets the programs linked from the shader before deleting it.
void GlShader_Delete(GpuDevice* device, GLuint name);

class GlVertexShader final : public GpuVertexShader {
public:
    GlVertexShader(GpuDevice* device, GLuint name) : GpuVertexShader(device), name(name) {}
    ~GlVertexShader() override { GlShader_Delete(Device(), name); }
    const GLuint name;
};

class GlPixelShader final : public GpuPixelShader {
public:
    GlPixelShader(GpuDevice* device, GLuint name) : GpuPixelShader(device), name(name) {}
    ~GlPixelShader() override { GlShader_Delete(Device(), name); }
    const GLuint name;
};

// Compiles one stage; 0 (with the compiler's log on the debug console) when it does not compile.
// 0 when the stage does not compile; the compiler's log then goes to `log` (when given, cut to
// logSize bytes with its terminator).
GLuint GlShader_Compile(GLenum stage, const char* source, size_t length, char* log, size_t logSize);

// A vertex input or a texture of a linked program, read from the names the shader gave them.
struct GlInput {
    char semantic[32];
    uint32_t index;
    GLint location;
    bool integer;
};

// A vertex and pixel shader linked together, with what a draw must supply. Failed links are
// kept (name 0) so that they are not tried again.
struct GlProgram {
    GLuint vertexShader, pixelShader;
    GLuint name;
    std::vector<GlInput> inputs;
    std::vector<GLuint> blockBindings;  // one per uniform block
    std::vector<GLint> blockSizes;
    std::string failure;  // why the pair cannot draw (name 0)
};

// Reads a vertex input name: semantic letters, then an optional index.
bool GlInput_Parse(const char* name, GlInput* input);
// Reads the active vertex inputs of a linked program; false when one is named outside the rules.
bool GlProgram_ReadInputs(GLuint program, std::vector<GlInput>* inputs);
std::unique_ptr<GlProgram> GlProgram_Link(GLuint vertexShader, GLuint pixelShader);

// Uniform-buffer binding points: the vertex stage's slots first, then the pixel stage's.
inline GLuint GlConstantBinding(bool pixelStage, uint32_t slot)
{
    return (pixelStage ? kGpuConstantBufferSlots : 0) + slot;
}

class GlContext final : public GpuContext {
public:
    explicit GlContext(GpuDevice* device);
    ~GlContext() override;
    void ForgetShader(GLuint name);
    // The pair's program, linked on first use and kept.
    const GlProgram* LinkedProgram(GLuint vertexShader, GLuint pixelShader);

protected:
    void OnSetRenderTargets() override;
    void OnSetBlendState() override;
    void OnSetDepthStencilState() override;
    void OnSetRasterizerState() override;
    void OnSetViewport() override;
    void OnSetScissorRect() override;
    void OnSetSamplers(uint32_t start, uint32_t count) override;
    void OnSetShaderResources(uint32_t start, uint32_t count) override;
    void OnSetShader(bool) override {}  // draws compare the bound pair with the program in use
    void OnSetConstantBuffers(bool pixelStage, uint32_t start, uint32_t count) override;
    void OnSetInputLayout() override { inputsDirty_ = true; }
    void OnSetVertexBuffer() override { inputsDirty_ = true; }
    void OnSetTopology() override {}
    void OnDraw(uint32_t vertexCount, uint32_t startVertex) override;
    void OnSetIndexBuffer() override;
    void OnDrawIndexed(uint32_t indexCount, uint32_t startIndex, uint32_t baseVertex) override;
    GpuResult OnMap(GpuResource* resource, GpuMap type, GpuMapped* mapped) override;
    void OnUnmap(GpuResource* resource) override;
    void OnUpdateSubresource(GpuResource* resource, uint32_t level, const GpuBox& box, const void* data,
                             uint32_t rowPitch) override;
    void OnCopySubresourceRegion(GpuTexture2D* destination, uint32_t x, uint32_t y, GpuTexture2D* source,
                                 const GpuBox& box) override;
    void OnResolveSubresource(GpuTexture2D* destination, GpuTexture2D* multisampled) override;
    void OnClearRenderTargetView(GpuRenderTargetView* view, const float rgba[4]) override;
    void OnClearDepthStencilView(GpuDepthStencilView* view, uint32_t clearFlags, float depth,
                                 uint8_t stencil) override;
    void OnClearState() override;

private:
    const GlProgram* ProgramForBoundShaders();
    // Links the bound pair and specifies the vertex inputs; false when the pair cannot draw.
    bool ReadyToDraw();
    bool ConstantBuffersCover(const GlProgram& program) const;
    bool SpecifyVertexInputs(const GlProgram& program);
    void BindTargetFramebuffer();
    void DetachAll(GLenum target);
    void ApplyMasksAndScissor();

    GLuint vertexArray_ = 0;
    GLuint targetFramebuffer_ = 0;  // the bound texture targets
    GLuint scratchRead_ = 0;        // clears, copies and resolves attach here for one call
    GLuint scratchDraw_ = 0;
    std::vector<std::unique_ptr<GlProgram>> programs_;
    const GlProgram* current_ = nullptr;
    bool inputsDirty_ = true;
    uint32_t enabledInputs_ = 0;  // bit per attribute location
};
