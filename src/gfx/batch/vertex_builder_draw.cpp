// The batcher's device draw: choosing the built-in shader pair and input layout for a vertex
// format, binding them with the state objects, and drawing.
#include "core/consoles/console.h"
#include "gfx/batch/builtin_shaders.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/batch/vertex_builder_shaders.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/d3d_state.h"
#include "gfx/state/shaders.h"
#include "gfx/state/vertex_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The usage masks of script formats that a built-in pair draws.
constexpr uint32_t kColourUsages = (1u << VertexUsage_Position) | (1u << VertexUsage_Colour);
constexpr uint32_t kTexturedUsages = kColourUsages | (1u << VertexUsage_TexCoord);
constexpr uint32_t kNormalUsages = kTexturedUsages | (1u << VertexUsage_Normal);

// The edge variants' uniform block: std140 pads the vec2 to 16 bytes.
struct PixelShift {
    float x, y, pad[2];
};
constexpr uint32_t kPixelShiftSlot = 3;

struct BuiltinShaders {
    GpuVertexShader* vertex[ShaderPair_Count];
    GpuPixelShader* pixel[ShaderPair_Count];
    GpuPixelShader* plainPixel[ShaderPair_Count];
    GpuInputLayout* colourLayout;
    GpuInputLayout* texturedLayout;
    GpuInputLayout* normalLayout;
    InputLayoutCache customLayouts[ShaderPair_Count];  // script formats, one cache per pair
    GpuBuffer* pixelShiftConstants;
    PixelShift pixelShift;  // what pixelShiftConstants holds
    GpuBuffer* quadIndices;
};

BuiltinShaders Shaders;
// The script formats already reported as having no built-in pair: each is reported once, not at
// every draw of every frame.
std::vector<int32_t> UnpairedFormats;

void ReportUnpaired(int32_t format)
{
    if (std::find(UnpairedFormats.begin(), UnpairedFormats.end(), format) != UnpairedFormats.end()) return;
    UnpairedFormats.push_back(format);
    DebugConsolePrintf("Draw failed due to invalid input layout\n");
}

// Lit or unlit, as the state block's lighting says.
BuiltinShaderPair NormalPair() { return StateBlock.lightingEnable ? ShaderPair_NormalLit : ShaderPair_NormalUnlit; }

bool IsEdgeKind(int kind)
{
    return kind == PrimitiveKind_PointList || kind == PrimitiveKind_LineList || kind == PrimitiveKind_LineStrip;
}

// The pair for a format and primitive kind, or false when no built-in pair draws the format.
// Points and lines of the colour and textured pairs draw through their edge variants.
bool PairFor(int32_t format, int kind, BuiltinShaderPair* pair)
{
    uint32_t usages = 0;
    if (format & kCustomVertexFormatBit) {
        const VertexFormat* custom = VertexFormat_Find(format);
        usages = custom ? custom->usageMask : 0;
    } else {
        usages = format == VertexFormat_Colour     ? kColourUsages
                 : format == VertexFormat_Textured ? kTexturedUsages
                 : format == VertexFormat_Normal   ? kNormalUsages
                                                   : 0;
    }
    switch (usages) {
    case kColourUsages: *pair = IsEdgeKind(kind) ? ShaderPair_ColourEdges : ShaderPair_Colour; return true;
    case kTexturedUsages: *pair = IsEdgeKind(kind) ? ShaderPair_TexturedEdges : ShaderPair_Textured; return true;
    case kNormalUsages: *pair = NormalPair(); return true;
    default: return false;
    }
}

// Half a pixel of the bound viewport, in clip units; bound again at every edge draw because a user
// shader's draw may have put its own buffer in the slot.
void BindPixelShift()
{
    const GpuViewport& viewport = GR_D3D_Context->Bindings().viewport;
    PixelShift shift = {viewport.width > 0.0f ? 1.0f / viewport.width : 0.0f,
                        viewport.height > 0.0f ? -1.0f / viewport.height : 0.0f, {0.0f, 0.0f}};
    bool fresh = !Shaders.pixelShiftConstants;
    if (fresh) {
        GpuResult result = GR_D3D_Device->CreateBuffer(
            {sizeof(PixelShift), GpuUsage_Default, GpuBind_ConstantBuffer}, &Shaders.pixelShiftConstants);
        GR_D3D_CheckHR(result, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
        if (!Shaders.pixelShiftConstants) return;
    }
    if (fresh || shift.x != Shaders.pixelShift.x || shift.y != Shaders.pixelShift.y) {
        GR_D3D_Context->UpdateSubresource(Shaders.pixelShiftConstants, 0, nullptr, &shift, 0);
        Shaders.pixelShift = shift;
    }
    GR_D3D_Context->VSSetConstantBuffers(kPixelShiftSlot, 1, &Shaders.pixelShiftConstants);
}

GpuInputLayout* LayoutFor(int32_t format, BuiltinShaderPair pair)
{
    switch (format) {
    case VertexFormat_Colour: return Shaders.colourLayout;
    case VertexFormat_Textured: return Shaders.texturedLayout;
    case VertexFormat_Normal: return Shaders.normalLayout;
    default: break;
    }
    const BuiltinShaderSource& source = BuiltinShader_Source(pair);
    return GR_GetInputLayout(format, &Shaders.customLayouts[pair], source.inputs, source.inputCount, source.vertex,
                             std::strlen(source.vertex));
}

void CreatePair(BuiltinShaderPair pair)
{
    const BuiltinShaderSource& source = BuiltinShader_Source(pair);
    GR_D3D_CheckHR(GR_D3D_Device->CreateVertexShader(source.vertex, std::strlen(source.vertex), &Shaders.vertex[pair]),
                   "GR_D3D_Device->CreateVertexShader", __FILE__, __LINE__);
    GR_D3D_CheckHR(GR_D3D_Device->CreatePixelShader(source.pixel, std::strlen(source.pixel), &Shaders.pixel[pair]),
                   "GR_D3D_Device->CreatePixelShader", __FILE__, __LINE__);
    GR_D3D_CheckHR(GR_D3D_Device->CreatePixelShader(source.plainPixel, std::strlen(source.plainPixel),
                       &Shaders.plainPixel[pair]),
                   "GR_D3D_Device->CreatePixelShader", __FILE__, __LINE__);
}

// A built-in format's layout, made against the vertex shader of the pair that draws it.
void CreateLayout(int32_t format, BuiltinShaderPair pair, GpuInputLayout** layout)
{
    GpuInputElementDesc elements[kBuiltinFormatMaxElements];
    uint32_t count = BuiltinFormat_InputElements(format, elements);
    const char* code = BuiltinShader_Source(pair).vertex;
    GR_D3D_CheckHR(GR_D3D_Device->CreateInputLayout(elements, count, code, std::strlen(code), layout),
                   "GR_D3D_Device->CreateInputLayout", __FILE__, __LINE__);
}

// A bound shader draws with its own pair, layout and constant buffers; the built-in constants
// are left dirty for the next built-in draw.
bool BindWithShader(D3DShader* shader, int kind, uint32_t byteOffset, int32_t format, GpuBuffer* buffer,
    uint32_t stride)
{
    GpuInputLayout* layout = shader->vertexShader ? D3DShader_GetInputLayout(shader, format) : nullptr;
    if (!layout) {
        DebugConsolePrintf("Draw failed due to invalid input layout\n");
        return false;
    }
    GpuContext* context = GR_D3D_Context;
    context->IASetVertexBuffer(buffer, stride, byteOffset);
    context->IASetPrimitiveTopology(GpuTopology(kind));
    context->IASetInputLayout(layout);
    context->VSSetShader(shader->vertexShader);
    context->PSSetShader(shader->pixelShader);
    D3DState_Apply(false);
    D3DShader_ApplyConstantBuffers(shader);
    return true;
}

bool BindBuiltin(int kind, uint32_t byteOffset, int32_t format, GpuBuffer* buffer, uint32_t stride)
{
    BuiltinShaderPair pair = ShaderPair_Colour;
    GpuInputLayout* layout = PairFor(format, kind, &pair) ? LayoutFor(format, pair) : nullptr;
    if (!layout) {
        ReportUnpaired(format);
        return false;
    }
    GpuContext* context = GR_D3D_Context;
    if (pair == ShaderPair_ColourEdges || pair == ShaderPair_TexturedEdges) BindPixelShift();
    context->IASetVertexBuffer(buffer, stride, byteOffset);
    context->IASetPrimitiveTopology(GpuTopology(kind));
    context->IASetInputLayout(layout);
    context->VSSetShader(Shaders.vertex[pair]);
    const bool plain = !StateBlock.alphaTestEnable && !StateBlock.fogEnable;
    context->PSSetShader(plain ? Shaders.plainPixel[pair] : Shaders.pixel[pair]);
    D3DState_Apply(true);
    return true;
}

// Binds everything a draw of the buffer's vertices needs; false when nothing may be drawn.
bool Bind(int kind, uint32_t byteOffset, int32_t format, GpuBuffer* buffer)
{
    uint32_t stride = VertexBuilder_FormatStride(format);
    if (stride == 0 || !GR_D3D_Device) return false;
    if (!BoundShader) return BindBuiltin(kind, byteOffset, format, buffer, stride);
    D3DShader* shader = Shader_Native(BoundShader);
    return shader && BindWithShader(shader, kind, byteOffset, format, buffer, stride);
}

// Indices of kIndexedQuads quads in the standard order; 16-bit indices reach 4 x kIndexedQuads
// vertices, so longer runs draw in several parts from later base vertices.
constexpr uint32_t kIndexedQuads = 16384;

void CreateQuadIndices()
{
    std::vector<uint16_t> indices(size_t(kIndexedQuads) * 6);
    for (uint32_t quad = 0; quad < kIndexedQuads; ++quad) {
        const uint16_t first = uint16_t(quad * 4);
        const uint16_t pattern[6] = {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2),
                                     uint16_t(first + 3), first};
        std::copy(pattern, pattern + 6, indices.begin() + ptrdiff_t(quad) * 6);
    }
    const uint32_t bytes = uint32_t(indices.size() * sizeof(uint16_t));
    GR_D3D_CheckHR(GR_D3D_Device->CreateBuffer({bytes, GpuUsage_Default, GpuBind_IndexBuffer}, &Shaders.quadIndices),
                   "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    if (Shaders.quadIndices) GR_D3D_Context->UpdateSubresource(Shaders.quadIndices, 0, nullptr, indices.data(), 0);
}

}  // namespace

void VertexBuilder_Draw(int kind, uint32_t count, uint32_t byteOffset, int32_t format, GpuBuffer* buffer)
{
    if (Bind(kind, byteOffset, format, buffer)) GR_D3D_Context->Draw(count, 0);
}

void VertexBuilder_DrawQuads(uint32_t count, uint32_t byteOffset, int32_t format, GpuBuffer* buffer)
{
    if (!Shaders.quadIndices || !Bind(PrimitiveKind_TriangleList, byteOffset, format, buffer)) return;
    GpuContext* context = GR_D3D_Context;
    if (context->Bindings().indexBuffer != Shaders.quadIndices) context->IASetIndexBuffer(Shaders.quadIndices, 0);
    for (uint32_t first = 0; first < count; first += kIndexedQuads)
        context->DrawIndexed(std::min(count - first, kIndexedQuads) * 6, 0, first * 4);
}

void VertexBuilder_CreateDeviceObjects()
{
    VertexBuilder_ReleaseShaders();
    if (!GR_D3D_Device) return;
    for (int pair = 0; pair < ShaderPair_Count; ++pair) CreatePair(BuiltinShaderPair(pair));
    CreateLayout(VertexFormat_Colour, ShaderPair_Colour, &Shaders.colourLayout);
    CreateLayout(VertexFormat_Textured, ShaderPair_Textured, &Shaders.texturedLayout);
    CreateLayout(VertexFormat_Normal, ShaderPair_NormalLit, &Shaders.normalLayout);
    CreateQuadIndices();
}

// In the reverse order of their making.
void VertexBuilder_ReleaseShaders()
{
    GpuReleaseAndNull(Shaders.quadIndices);
    GpuReleaseAndNull(Shaders.pixelShiftConstants);
    for (int pair = ShaderPair_Count - 1; pair >= 0; --pair) InputLayoutCache_Release(&Shaders.customLayouts[pair]);
    GpuReleaseAndNull(Shaders.normalLayout);
    GpuReleaseAndNull(Shaders.texturedLayout);
    GpuReleaseAndNull(Shaders.colourLayout);
    for (int pair = ShaderPair_Count - 1; pair >= 0; --pair) {
        GpuReleaseAndNull(Shaders.plainPixel[pair]);
        GpuReleaseAndNull(Shaders.pixel[pair]);
        GpuReleaseAndNull(Shaders.vertex[pair]);
    }
}
