// The baseline of the graphics benchmarks: quads written straight into one mapped vertex buffer of
// the device as four corners each and drawn through a static 16-bit index buffer (one indexed draw
// per 16,384 quads, the most its indices reach) with a texture-times-colour shader, no batch and no
// state tracking in between. Opaque white corners, point or linear sampling, alpha blending on.
#pragma once

#include "gfx/device/graphics_device.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

// Builds its GPU objects once in the constructor from the global graphics device, then draws by
// refilling one dynamic vertex buffer and binding its own pipeline state before the indexed draws.
// The device must therefore exist before an object is made. Positions become clip coordinates on
// the CPU, so the vertex shader only passes them on, while the index pattern is fixed at
// construction and reused by each draw through a base vertex.
class BareQuads {
public:
    // Room for `quads` quads of a width x height image (RGBA bytes) on a target of that size.
    BareQuads(int64_t quads, int32_t width, int32_t height, const std::vector<uint8_t>& rgba, bool interpolate,
        int32_t targetWidth, int32_t targetHeight)
        : width_(width), height_(height), targetWidth_(targetWidth), targetHeight_(targetHeight)
    {
        GpuDevice* device = GR_D3D_Device;
        device->CreateVertexShader(VertexShader, std::strlen(VertexShader), &vertexShader_);
        device->CreatePixelShader(PixelShader, std::strlen(PixelShader), &pixelShader_);
        device->CreateInputLayout(Layout, 3, VertexShader, std::strlen(VertexShader), &layout_);
        // A vertex is 20 bytes, so a quad takes 80 and 1,000 quads take 80,000. The size is
        // narrowed to 32 bits, so `quads` may be at most 53,687,091.
        device->CreateBuffer({uint32_t(quads * 4 * sizeof(Vertex)), GpuUsage_Dynamic, GpuBind_VertexBuffer}, &vertices_);
        std::vector<uint16_t> indices;
        for (uint32_t quad = 0; quad < IndexedQuads; ++quad) {
            // The last quad starts at 16,383 * 4 = 65,532 and ends at 65,535, the largest 16-bit
            // value. Corners 0,1,2 and 2,3,0 form two triangles sharing the top-left to
            // bottom-right diagonal.
            const uint16_t first = uint16_t(quad * 4);
            indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2), uint16_t(first + 3), first});
        }
        device->CreateBuffer({uint32_t(indices.size() * 2), GpuUsage_Default, GpuBind_IndexBuffer}, &indices_);
        GR_D3D_Context->UpdateSubresource(indices_, 0, nullptr, indices.data(), 0);
        device->CreateTexture2D({uint32_t(width), uint32_t(height), 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default,
            GpuBind_ShaderResource}, &texture_);
        // Rows are packed with no padding, so `rgba` must hold width * height * 4 bytes.
        GR_D3D_Context->UpdateSubresource(texture_, 0, nullptr, rgba.data(), uint32_t(width) * 4);
        device->CreateShaderResourceView(texture_, &view_);
        const uint32_t filter = interpolate ? GpuFilter_MinLinear | GpuFilter_MagLinear : GpuFilter_Point;
        device->CreateSamplerState({filter, GpuAddress_Clamp, GpuAddress_Clamp, 0, 1, 0, 0}, &sampler_);
        device->CreateBlendState({true, GpuBlend_SrcAlpha, GpuBlend_InvSrcAlpha, GpuBlend_SrcAlpha, GpuBlend_InvSrcAlpha, 0xF}, &blend_);
        device->CreateRasterizerState({GpuFill_Solid, GpuCull_None, false, true, false}, &rasterizer_);
        device->CreateDepthStencilState({false, false, GpuComparison_Always, false, 0, 0, {GpuStencilOp_Keep, GpuStencilOp_Keep, GpuStencilOp_Keep, GpuComparison_Always}}, &depth_);
    }

    ~BareQuads()
    {
        // The members start null, so an object that was never created is skipped.
        for (GpuObject* object : std::initializer_list<GpuObject*>{vertexShader_, pixelShader_, layout_, vertices_, indices_, texture_, view_, sampler_, blend_, rasterizer_, depth_}) {
            if (object != nullptr) object->Release();
        }
    }

    // A copy would hold the same raw pointers and release them a second time.
    BareQuads(const BareQuads&) = delete;
    BareQuads& operator=(const BareQuads&) = delete;

    // One quad with its top-left corner at each item's x and y.
    template <typename Items>
    void Draw(const Items& items) const
    {
        GpuContext* context = GR_D3D_Context;
        GpuMapped mapped;
        // Discarding gives up the old contents, so the quads are written afresh on each call.
        // `items` may hold at most the `quads` the buffer was sized for. If mapping fails, nothing
        // is drawn.
        if (context->Map(vertices_, GpuMap_WriteDiscard, &mapped) != GpuResult_Ok) return;
        auto* out = static_cast<Vertex*>(mapped.data);
        // Pixels to clip space with y flipped: on a 640 x 480 target x = 320 gives 320 * 2 / 640 -
        // 1 = 0, y = 0 gives 1 and y = 480 gives -1.
        const float sx = 2.0f / float(targetWidth_), sy = -2.0f / float(targetHeight_);
        for (const auto& item : items) {
            const float l = item.x * sx - 1, t = item.y * sy + 1, r = (item.x + float(width_)) * sx - 1,
                        b = (item.y + float(height_)) * sy + 1;
            // All bits set is 255 in each colour byte, read as 1.0, so the shader's multiply
            // leaves the texel unchanged.
            const Vertex tl{l, t, 0, 0, ~0u}, tr{r, t, 1, 0, ~0u}, br{r, b, 1, 1, ~0u}, bl{l, b, 0, 1, ~0u};
            *out++ = tl, *out++ = tr, *out++ = br, *out++ = bl;
        }
        context->Unmap(vertices_);
        context->VSSetShader(vertexShader_);
        context->PSSetShader(pixelShader_);
        context->IASetInputLayout(layout_);
        context->IASetVertexBuffer(vertices_, sizeof(Vertex), 0);
        context->IASetIndexBuffer(indices_, 0);
        context->IASetPrimitiveTopology(GpuTopology_TriangleList);
        context->PSSetShaderResources(0, 1, &view_);
        context->PSSetSamplers(0, 1, &sampler_);
        context->OMSetBlendState(blend_);
        context->RSSetState(rasterizer_);
        context->OMSetDepthStencilState(depth_, 0);
        // 20,000 items take two draws: 98,304 indices from vertex 0, then 3,616 * 6 = 21,696 with
        // 65,536 added to each index. An empty list issues none.
        for (uint32_t first = 0; first < items.size(); first += IndexedQuads)
            context->DrawIndexed(std::min(uint32_t(items.size()) - first, IndexedQuads) * 6, 0, first * 4);
    }

private:
    static constexpr char VertexShader[] = R"(#version 330 core
in vec2 POSITION0;
in vec2 TEXCOORD0;
in vec4 COLOR0;
out vec2 uv;
out vec4 colour;
void main() { gl_Position = vec4(POSITION0, 0.0, 1.0); uv = TEXCOORD0; colour = COLOR0; }
)";

    static constexpr char PixelShader[] = R"(#version 330 core
uniform sampler2D image_s0;
in vec2 uv;
in vec4 colour;
out vec4 target;
void main() { target = texture(image_s0, uv) * colour; }
)";

    // The byte offsets follow the field order of Vertex, so the two must change together.
    static constexpr GpuInputElementDesc Layout[] = {
        {"POSITION", 0, GpuFormat_R32G32_Float, 0},
        {"TEXCOORD", 0, GpuFormat_R32G32_Float, 8},
        {"COLOR", 0, GpuFormat_R8G8B8A8_UNorm, 16},
    };

    static constexpr uint32_t IndexedQuads = 16384;

    struct Vertex {
        float x, y, u, v;
        uint32_t colour;
    };

    int32_t width_, height_, targetWidth_, targetHeight_;
    GpuVertexShader* vertexShader_ = nullptr;
    GpuPixelShader* pixelShader_ = nullptr;
    GpuInputLayout* layout_ = nullptr;
    GpuBuffer* vertices_ = nullptr;
    GpuBuffer* indices_ = nullptr;
    GpuTexture2D* texture_ = nullptr;
    GpuShaderResourceView* view_ = nullptr;
    GpuSamplerState* sampler_ = nullptr;
    GpuBlendState* blend_ = nullptr;
    GpuRasterizerState* rasterizer_ = nullptr;
    GpuDepthStencilState* depth_ = nullptr;
};
