/*
 * Draws a texture over the whole bound target as a four-vertex strip, using pipeline objects of
 * its own. BackBufferCopy_Create fills the shared set of objects and takes it apart again if one
 * call fails, so the set is either complete or empty. BackBufferCopy_Draw refuses to run on an
 * empty set; otherwise it captures the context's bindings, sets its own, draws, and has the
 * captured ones put back when it returns.
 */
#include "gfx/device/back_buffer_copy.h"

#include "gfx/device/graphics_device.h"

#include <cstring>

namespace {

// (u, v, colour, x, y, z): the frame's top row (v = 0) goes to the top of the target (y = 1).
struct CopyVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// Strip order: bottom left, top left, bottom right, top right, so vertices 0-1-2 and 1-2-3 cover
// the target. The positions are already clip coordinates and need no matrix, and the white colour
// leaves the texture's values unchanged.
constexpr CopyVertex kQuad[4] = {
    {0, 1, 0xFFFFFFFF, -1, -1, 0},
    {0, 0, 0xFFFFFFFF, -1, 1, 0},
    {1, 1, 0xFFFFFFFF, 1, -1, 0},
    {1, 0, 0xFFFFFFFF, 1, 1, 0},
};

// The offsets follow CopyVertex: two floats fill bytes 0 to 7, the colour 8 to 11, and the
// position starts at 12. A change to the struct has to be made here too.
constexpr GpuInputElementDesc kLayout[] = {
    {"TEXCOORD", 0, GpuFormat_R32G32_Float, 0},
    {"COLOR", 0, GpuFormat_R8G8B8A8_UNorm, 8},
    {"POSITION", 0, GpuFormat_R32G32B32_Float, 12},
};

constexpr char kVertexShader[] = R"(#version 330 core
in vec2 TEXCOORD0;
in vec4 COLOR0;
in vec3 POSITION0;
out vec2 uv;
out vec4 colour;
void main() { gl_Position = vec4(POSITION0, 1.0); uv = TEXCOORD0; colour = COLOR0; }
)";

constexpr char kPixelShader[] = R"(#version 330 core
uniform sampler2D frame_s0;
in vec2 uv;
in vec4 colour;
out vec4 target;
void main() { target = texture(frame_s0, uv) * colour; }
)";

constexpr GpuBlendDesc kNoBlending = {false, GpuBlend_One, GpuBlend_Zero, GpuBlend_One, GpuBlend_Zero, 0xF};
constexpr GpuDepthStencilDesc kNoDepth = {
    false, false, GpuComparison_Always, false, 0xFF, 0xFF,
    {GpuStencilOp_Keep, GpuStencilOp_Keep, GpuStencilOp_Keep, GpuComparison_Always}};
constexpr GpuRasterizerDesc kNoCulling = {GpuFill_Solid, GpuCull_None, false, true, false};
// Clamping keeps the filter from mixing in texels of the opposite edge along the border.
constexpr GpuSamplerDesc kLinearClamp = {GpuFilter_MinLinear | GpuFilter_MagLinear, GpuAddress_Clamp, GpuAddress_Clamp,
                                         0.0f, 1, 0.0f, 0.0f};
constexpr GpuSamplerDesc kPointClamp = {GpuFilter_Point, GpuAddress_Clamp, GpuAddress_Clamp, 0.0f, 1, 0.0f, 0.0f};

struct CopyObjects {
    GpuVertexShader* vertexShader;
    GpuPixelShader* pixelShader;
    GpuInputLayout* layout;
    GpuBuffer* vertices;
    GpuBlendState* blend;
    GpuDepthStencilState* depth;
    GpuRasterizerState* rasterizer;
    GpuSamplerState* sampler;
    GpuSamplerState* pointSampler;
};

CopyObjects objects;

// The line is passed in so that a report names the failing call's place and not this helper's.
bool Check(GpuResult result, const char* call, int line)
{
    GR_D3D_CheckHR(result, call, __FILE__, line);
    return GpuSucceeded(result);
}

// What the copy changes on the context, held so that it can be put back.
class SavedBindings {
public:
    // The bindings are copied as plain pointers, so each object gets a reference of its own;
    // without it, replacing a binding could destroy the object before it is put back.
    explicit SavedBindings(GpuContext* context) : context_(context), saved_(context->Bindings())
    {
        ForEach([](GpuObject* object) { object->AddRef(); });
    }

    ~SavedBindings()
    {
        const GpuBindings& b = saved_;
        context_->OMSetBlendState(b.blend);
        context_->OMSetDepthStencilState(b.depthStencilState, b.stencilRef);
        context_->RSSetState(b.rasterizer);
        // Slot 0 is enough for samplers and textures, because the draw touches no other slot.
        context_->PSSetSamplers(0, 1, &b.samplers[0]);
        context_->PSSetShaderResources(0, 1, &b.textures[0]);
        context_->VSSetShader(b.vertexShader);
        context_->PSSetShader(b.pixelShader);
        context_->IASetInputLayout(b.inputLayout);
        context_->IASetVertexBuffer(b.vertexBuffer, b.vertexStride, b.vertexOffset);
        context_->IASetPrimitiveTopology(b.topology);
        // The references go last, once the context has the objects bound again.
        ForEach([](GpuObject* object) { object->Release(); });
    }

private:
    // Lists the object pointers the destructor sets back. If the draw comes to change another
    // binding, it has to be added both here and in the destructor, or its reference count goes
    // wrong or it is not restored.
    template <typename F>
    void ForEach(F f)
    {
        GpuObject* held[] = {saved_.blend,        saved_.depthStencilState, saved_.rasterizer,
                             saved_.samplers[0],  saved_.textures[0],       saved_.vertexShader,
                             saved_.pixelShader,  saved_.inputLayout,       saved_.vertexBuffer};
        for (GpuObject* object : held)
            if (object) f(object);
    }

    GpuContext* context_;
    GpuBindings saved_;
};

}  // namespace

bool BackBufferCopy_Create()
{
    GpuDevice* device = GR_D3D_Device;
    // Used twice: the input layout is made against the same vertex shader source.
    const size_t vertexLength = std::strlen(kVertexShader);
    GpuBufferDesc vertexDesc = {sizeof kQuad, GpuUsage_Default, GpuBind_VertexBuffer};
    // The chain stops at the first failure, so later calls can rely on earlier ones, as the upload
    // does on the vertex buffer.
    bool made =
        Check(device->CreateVertexShader(kVertexShader, vertexLength, &objects.vertexShader),
              "GR_D3D_Device->CreateVertexShader", __LINE__) &&
        Check(device->CreatePixelShader(kPixelShader, std::strlen(kPixelShader), &objects.pixelShader),
              "GR_D3D_Device->CreatePixelShader", __LINE__) &&
        Check(device->CreateInputLayout(kLayout, 3, kVertexShader, vertexLength, &objects.layout),
              "GR_D3D_Device->CreateInputLayout", __LINE__) &&
        Check(device->CreateBuffer(vertexDesc, &objects.vertices), "GR_D3D_Device->CreateBuffer", __LINE__) &&
        Check(GR_D3D_Context->UpdateSubresource(objects.vertices, 0, nullptr, kQuad, sizeof kQuad),
              "GR_D3D_Context->UpdateSubresource", __LINE__) &&
        Check(device->CreateBlendState(kNoBlending, &objects.blend), "GR_D3D_Device->CreateBlendState", __LINE__) &&
        Check(device->CreateDepthStencilState(kNoDepth, &objects.depth), "GR_D3D_Device->CreateDepthStencilState",
              __LINE__) &&
        Check(device->CreateRasterizerState(kNoCulling, &objects.rasterizer), "GR_D3D_Device->CreateRasterizerState",
              __LINE__) &&
        Check(device->CreateSamplerState(kLinearClamp, &objects.sampler), "GR_D3D_Device->CreateSamplerState",
              __LINE__) &&
        Check(device->CreateSamplerState(kPointClamp, &objects.pointSampler), "GR_D3D_Device->CreateSamplerState",
              __LINE__);
    if (!made) BackBufferCopy_Release();
    return made;
}

// In the reverse order of creation.
void BackBufferCopy_Release()
{
    GpuReleaseAndNull(objects.pointSampler);
    GpuReleaseAndNull(objects.sampler);
    GpuReleaseAndNull(objects.rasterizer);
    GpuReleaseAndNull(objects.depth);
    GpuReleaseAndNull(objects.blend);
    GpuReleaseAndNull(objects.vertices);
    GpuReleaseAndNull(objects.layout);
    GpuReleaseAndNull(objects.pixelShader);
    GpuReleaseAndNull(objects.vertexShader);
}

void BackBufferCopy_Draw(D3DTexture* source, uint32_t targetWidth, uint32_t targetHeight)
{
    // The two samplers are made last and released first, so their presence stands for the rest of
    // the set.
    if (!GR_D3D_Context || !objects.sampler || !objects.pointSampler || !source) return;
    // A 1280x720 source on a 1280x720 target is point-sampled; on a 1920x1080 target it is
    // filtered.
    const bool oneToOne = source->width == targetWidth && source->height == targetHeight;
    GpuContext* context = GR_D3D_Context;
    // Has to stand before the first setter, or it would capture the copy's own state. Its
    // destructor runs on return, after the draw.
    SavedBindings saved(context);
    context->OMSetBlendState(objects.blend);
    context->OMSetDepthStencilState(objects.depth, 0);
    context->RSSetState(objects.rasterizer);
    context->PSSetSamplers(0, 1, oneToOne ? &objects.pointSampler : &objects.sampler);
    context->PSSetShaderResources(0, 1, &source->shaderView);
    context->VSSetShader(objects.vertexShader);
    context->PSSetShader(objects.pixelShader);
    context->IASetInputLayout(objects.layout);
    context->IASetVertexBuffer(objects.vertices, sizeof(CopyVertex), 0);
    context->IASetPrimitiveTopology(GpuTopology_TriangleStrip);
    context->Draw(4, 0);
}
