/*
 * Turns the render, sampler, light and matrix settings into device state objects and constant
 * buffers, as late as possible. The setters only store values in StateBlock and set bits in
 * States.dirty; D3DState_Apply, called before a draw, rebuilds and binds what those bits name.
 * Light and matrix data live elsewhere and are read at upload time, so whoever changes them must
 * report it through D3DState_MarkDirty. Save and restore copy the settings, not the device
 * objects.
 */
#include "gfx/state/d3d_state.h"

#include "core/data_image/game_header.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/d3d_light_block.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/d3d_texture.h"

#include <cfloat>
#include <cstring>

// The settings hold no device objects, so they outlive D3DState_Release and can be built again on
// a new device.
D3DStateBlock StateBlock;

namespace {

// Byte sizes and slots of the built-in shaders' constant buffers.
constexpr uint32_t kTransformBytes = 192;
// 16 bytes of ambient colour plus two arrays of eight 32-byte records: 16 + 2 * 8 * 32 = 528.
constexpr uint32_t kLightBytes = 528;
constexpr uint32_t kPixelBytes = 32;
constexpr uint32_t kFogBytes = 16;
constexpr uint32_t kTransformSlot = 0, kFogSlot = 1, kLightSlot = 2;  // vertex stage
constexpr uint32_t kPixelSlot = 0;                                    // pixel stage

// Position and range together fill one 16-byte shader register and the colour fills the next, so
// the field order must stay.
struct LightRecord {
    float posdir[3];
    float range;
    float diffuse[4];
};

// Light i owns entry i in both arrays; its kind decides which of the two is filled.
struct LightConstants {
    float ambient[4];
    LightRecord directional[kLightCount];
    LightRecord point[kLightCount];
};

// Lighting shares this buffer with the fog, which is why a lighting change marks the fog
// constants.
struct FogConstants {
    int32_t lightingEnable, fogEnable;
    float fogStart, reciprocalFogRange;
};

struct PixelConstants {
    int32_t fogEnable;
    float fogColour[3];
    int32_t alphaTestEnable;
    float alphaRef;
    // Fills the buffer up to 32 bytes, as Direct3D wants constant buffer sizes in multiples of 16.
    uint8_t pad[8];
};

// Stops the build when a changed struct no longer matches the size its buffer is created with.
static_assert(sizeof(LightConstants) == kLightBytes && sizeof(FogConstants) == kFogBytes &&
              sizeof(PixelConstants) == kPixelBytes && 3 * sizeof(Matrix) == kTransformBytes);

struct D3DStateManager {
    // Everything starts dirty, so the first D3DState_Apply builds and binds the full set.
    uint32_t dirty = D3DDirty_All;
    GpuBlendState* blend = nullptr;
    GpuRasterizerState* rasterizer = nullptr;
    GpuDepthStencilState* depthStencil = nullptr;
    GpuSamplerState* samplers[kTextureStages] = {};
    GpuBuffer* transformConstants = nullptr;
    GpuBuffer* lightConstants = nullptr;
    GpuBuffer* pixelConstants = nullptr;
    GpuBuffer* fogConstants = nullptr;
};

D3DStateManager States;
// There is one saved copy, so a second save before a restore replaces the first.
D3DStateBlock SavedBlock;

// Factor maps: the manager's numbering equals the device's for every factor it keeps.
GpuBlend ColourFactor(int32_t value)
{
    // Values outside 2..11, 14 and 15 turn into the zero factor, 12 and 13 among them.
    if ((value >= 2 && value <= 11) || value == 14 || value == 15) return GpuBlend(value);
    return GpuBlend_Zero;
}

// The alpha channel only takes alpha factors: colour factors become their alpha counterparts.
GpuBlend AlphaFactor(int32_t value)
{
    switch (value) {
    case 3:
    case 5: return GpuBlend_SrcAlpha;
    case 4:
    case 6: return GpuBlend_InvSrcAlpha;
    case 7:
    case 9: return GpuBlend_DestAlpha;
    case 8:
    case 10: return GpuBlend_InvDestAlpha;
    // The rest go through the colour map, so 2 and 11 are kept and 12 still becomes zero.
    default: return ColourFactor(value);
    }
}

GpuComparison Comparison(int32_t value)
{
    // Anything outside 1..7 always passes.
    return value >= 1 && value <= 7 ? GpuComparison(value) : GpuComparison_Always;
}

// Anything outside 2..8 keeps the stored stencil value.
GpuStencilOp StencilOp(int32_t value) { return value >= 2 && value <= 8 ? GpuStencilOp(value) : GpuStencilOp_Keep; }

float FloatOf(int32_t bits) { return RenderState_ToFloat(bits); }

// Creates the buffer on first use, replaces its contents and binds it to the slot of the chosen
// stage. The pointer is taken by reference so that the new buffer stays in States for later
// uploads. If creation fails the upload is dropped, and the next one tries again.
void Upload(GpuBuffer*& buffer, uint32_t bytes, const void* data, bool pixelStage, uint32_t slot)
{
    if (!buffer) {
        GpuResult result = GR_D3D_Device->CreateBuffer({bytes, GpuUsage_Default, GpuBind_ConstantBuffer}, &buffer);
        GR_D3D_CheckHR(result, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
        if (!buffer) return;
    }
    GR_D3D_Context->UpdateSubresource(buffer, 0, nullptr, data, 0);
    if (pixelStage) {
        GR_D3D_Context->PSSetConstantBuffers(slot, 1, &buffer);
    } else {
        GR_D3D_Context->VSSetConstantBuffers(slot, 1, &buffer);
    }
}

void UploadTransforms()
{
    // Three matrices in the order the buffer holds them: world, world-view, and the product of
    // world-view and projection worked out below.
    Matrix matrices[3] = {GR_GetMatrix(MatrixSlot_World), GR_GetMatrix(MatrixSlot_WorldView)};
    Matrix projection = GR_GetMatrix(MatrixSlot_Projection);
    Matrix_Multiply(&matrices[2], &matrices[1], &projection);
    Upload(States.transformConstants, kTransformBytes, matrices, false, kTransformSlot);
}

void UploadFog()
{
    const D3DStateBlock& b = StateBlock;
    float range = b.fogEnd - b.fogStart;
    // The shader gets a reciprocal to multiply by: a fog from 100 to 300 gives 1 / 200 = 0.005. An
    // empty or reversed range gives 1, which avoids a division by zero.
    FogConstants fog = {b.lightingEnable, b.fogEnable, b.fogStart, range > 0.0f ? 1.0f / range : 1.0f};
    Upload(States.fogConstants, kFogBytes, &fog, false, kFogSlot);
}

void UploadLights()
{
    LightConstants constants = {};
    std::memcpy(constants.ambient, LightBlock.ambient, sizeof constants.ambient);
    for (int i = 0; i < kLightCount; ++i) {
        // Both entries start out black, so a disabled light, or the entry of the kind it is not,
        // adds no colour.
        constants.directional[i] = constants.point[i] = {{0.0f, 1.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}};
        const D3DLight& light = LightBlock.lights[i];
        if (!light.enabled) continue;
        // An enabled point light 2 fills point[2], while directional[2] stays black.
        LightRecord& record = light.kind == LightKind_Point ? constants.point[i] : constants.directional[i];
        std::memcpy(record.posdir, light.vector, sizeof record.posdir);
        record.range = light.range;
        record.diffuse[0] = light.colour[0], record.diffuse[1] = light.colour[1], record.diffuse[2] = light.colour[2];
        record.diffuse[3] = 1.0f;
    }
    Upload(States.lightConstants, kLightBytes, &constants, false, kLightSlot);
}

void UploadPixelConstants()
{
    const D3DStateBlock& b = StateBlock;
    PixelConstants pixel = {};
    pixel.fogEnable = b.fogEnable;
    for (int channel = 0; channel < 3; ++channel)
        pixel.fogColour[channel] = float((b.fogColour >> (8 * channel)) & 0xFF) / 255.0f;
    pixel.alphaTestEnable = b.alphaTestEnable;
    // The reference is a byte value scaled to 0..1: 128 becomes about 0.502.
    pixel.alphaRef = float(b.alphaRef) / 255.0f;
    Upload(States.pixelConstants, kPixelBytes, &pixel, true, kPixelSlot);
}

// Reads the dirty bits without clearing them; D3DState_Apply does that once the state objects are
// done too.
void UploadConstants()
{
    if (States.dirty & D3DDirty_TransformConstants) UploadTransforms();
    if (States.dirty & D3DDirty_FogConstants) UploadFog();
    if (States.dirty & D3DDirty_LightConstants) UploadLights();
    if (States.dirty & D3DDirty_PixelConstants) UploadPixelConstants();
}

void ApplyBlend()
{
    const D3DStateBlock& b = StateBlock;
    // The old object is let go first, because the create call writes the new pointer over it.
    GpuReleaseAndNull(States.blend);
    GpuBlendDesc desc = {b.blendEnable,
                         ColourFactor(b.srcBlend),
                         ColourFactor(b.destBlend),
                         AlphaFactor(b.srcBlendAlpha),
                         AlphaFactor(b.destBlendAlpha),
                         uint8_t(b.colourWriteMask & 0xF)};
    GR_D3D_CheckHR(GR_D3D_Device->CreateBlendState(desc, &States.blend), "GR_D3D_Device->CreateBlendState", __FILE__,
                   __LINE__);
    GR_D3D_Context->OMSetBlendState(States.blend);
}

void ApplyDepthStencil()
{
    const D3DStateBlock& b = StateBlock;
    GpuReleaseAndNull(States.depthStencil);
    GpuDepthStencilDesc desc = {
        b.depthEnable,
        b.depthWrite,
        Comparison(b.depthFunc),
        b.stencilEnable,
        uint8_t(b.stencilReadMask & 0xFF),
        uint8_t(b.stencilWriteMask & 0xFF),
        {StencilOp(b.stencilFail), StencilOp(b.stencilDepthFail), StencilOp(b.stencilPass), Comparison(b.stencilFunc)}};
    GR_D3D_CheckHR(GR_D3D_Device->CreateDepthStencilState(desc, &States.depthStencil),
                   "GR_D3D_Device->CreateDepthStencilState", __FILE__, __LINE__);
    // The stencil reference is not part of the state object but is passed when it is bound, so
    // changing it has to mark the depth-stencil state as well.
    GR_D3D_Context->OMSetDepthStencilState(States.depthStencil, uint32_t(b.stencilRef));
}

void ApplyRasterizer()
{
    const D3DStateBlock& b = StateBlock;
    GpuReleaseAndNull(States.rasterizer);
    // 1 culls front faces, 2 culls back faces, and any other value culls nothing.
    GpuCull cull = b.cullMode == 1 ? GpuCull_Front : b.cullMode == 2 ? GpuCull_Back : GpuCull_None;
    // Only 1 and 2 draw wireframe; the 3 set by D3DState_Reset is solid.
    GpuFill fill = b.fillMode == 1 || b.fillMode == 2 ? GpuFill_Wireframe : GpuFill_Solid;
    GpuRasterizerDesc desc = {fill, cull, false, true, true};
    GR_D3D_CheckHR(GR_D3D_Device->CreateRasterizerState(desc, &States.rasterizer),
                   "GR_D3D_Device->CreateRasterizerState", __FILE__, __LINE__);
    GR_D3D_Context->RSSetState(States.rasterizer);
}

GpuSamplerDesc SamplerDesc(int s)
{
    const D3DStateBlock& b = StateBlock;
    uint32_t filter = GpuFilter_Anisotropic;
    // A mip filter of 2 selects anisotropic filtering and overrides the other two filters.
    // Otherwise each filter set to 1 adds its linear flag: mag 1, min 1 and mip 0 give linear
    // magnification and minification with point mip selection.
    if (b.mipFilter[s] != 2) {
        filter = (b.magFilter[s] == 1 ? uint32_t(GpuFilter_MagLinear) : 0u) |
                 (b.minFilter[s] == 1 ? uint32_t(GpuFilter_MinLinear) : 0u) |
                 (b.mipFilter[s] == 1 ? uint32_t(GpuFilter_MipLinear) : 0u);
    }
    // 0 wraps and any other value clamps.
    GpuAddress u = b.addressU[s] == 0 ? GpuAddress_Wrap : GpuAddress_Clamp;
    GpuAddress v = b.addressV[s] == 0 ? GpuAddress_Wrap : GpuAddress_Clamp;
    // Direct3D feature levels 9_x accept no upper limit on the mip level, so the stage's own limit
    // is ignored there.
    float maxLod = GR_D3D_FeatureLevel <= GpuFeatureLevel_9_3 ? FLT_MAX : b.maxLod[s];
    return {filter, u, v, b.mipBias[s], uint32_t(b.maxAnisotropy[s]), b.minLod[s], maxLod};
}

// Rebuilds the stages whose bits are set; the number of stages to bind from stage 0. A stage whose
// sampler already has the description keeps it: a stage is marked every time a texture comes back
// to it, which 2D drawing does many times a frame.
int BuildSamplers()
{
    int count = 0;
    for (int s = 0; s < kTextureStages; ++s) {
        if (!(States.dirty & D3DDirty_Sampler(s))) continue;
        const GpuSamplerDesc desc = SamplerDesc(s);
        GpuSamplerState*& sampler = States.samplers[s];
        if (sampler == nullptr || std::memcmp(&sampler->Desc(), &desc, sizeof desc) != 0) {
            GpuReleaseAndNull(sampler);
            GR_D3D_CheckHR(GR_D3D_Device->CreateSamplerState(desc, &sampler), "", "", 0);
        }
        // Each stage clears its own bit here, since D3DState_Apply carries the sampler bits over
        // instead of dropping them.
        States.dirty &= ~D3DDirty_Sampler(s);
        // Ends as the highest marked stage plus one: with stages 0 and 3 marked it is 4, and
        // stages 1 and 2 are bound again with the samplers they already had.
        count = s + 1;
    }
    return count;
}

}  // namespace

// Stores the value and marks the group of device state built from it. Values are not compared with
// the old ones, so setting the same value again still causes a rebuild. An unknown index changes
// nothing.
void D3DState_SetRenderState(int index, int32_t value)
{
    D3DStateBlock& b = StateBlock;
    bool on = value != 0;
    uint32_t dirty = 0;
    switch (index) {
    case RenderState_DepthTest:
        b.depthEnable = on;
        // Without NewRuntime the depth test switches depth writing along with it; with it, depth
        // writing changes only through its own state.
        if (!NewRuntime) b.depthWrite = on;
        dirty = D3DDirty_DepthStencil;
        break;
    case RenderState_FillMode: b.fillMode = value, dirty = D3DDirty_Rasterizer; break;
    case RenderState_DepthWrite: b.depthWrite = on, dirty = D3DDirty_DepthStencil; break;
    case RenderState_AlphaTest: b.alphaTestEnable = on, dirty = D3DDirty_PixelConstants; break;
    case RenderState_SrcBlend: b.srcBlend = value, dirty = D3DDirty_Blend; break;
    case RenderState_DestBlend: b.destBlend = value, dirty = D3DDirty_Blend; break;
    case RenderState_CullMode: b.cullMode = value, dirty = D3DDirty_Rasterizer; break;
    case RenderState_DepthFunc: b.depthFunc = value, dirty = D3DDirty_DepthStencil; break;
    case RenderState_AlphaRef: b.alphaRef = value, dirty = D3DDirty_PixelConstants; break;
    case RenderState_BlendEnable: b.blendEnable = on, dirty = D3DDirty_Blend; break;
    // Both the vertex and the pixel constants carry the fog switch, so both must be uploaded
    // again.
    case RenderState_FogEnable: b.fogEnable = on, dirty = D3DDirty_PixelConstants | D3DDirty_FogConstants; break;
    case RenderState_FogColour: b.fogColour = uint32_t(value), dirty = D3DDirty_PixelConstants; break;
    // Float states arrive as the integer parameter and are converted by FloatOf.
    case RenderState_FogStart: b.fogStart = FloatOf(value), dirty = D3DDirty_FogConstants; break;
    case RenderState_FogEnd: b.fogEnd = FloatOf(value), dirty = D3DDirty_FogConstants; break;
    // The lighting switch travels in the fog buffer, not with the lights.
    case RenderState_Lighting: b.lightingEnable = on, dirty = D3DDirty_FogConstants; break;
    case RenderState_ColourWriteMask: b.colourWriteMask = value, dirty = D3DDirty_Blend; break;
    case RenderState_StencilEnable: b.stencilEnable = on, dirty = D3DDirty_DepthStencil; break;
    case RenderState_StencilFail: b.stencilFail = value, dirty = D3DDirty_DepthStencil; break;
    case RenderState_StencilDepthFail: b.stencilDepthFail = value, dirty = D3DDirty_DepthStencil; break;
    case RenderState_StencilPass: b.stencilPass = value, dirty = D3DDirty_DepthStencil; break;
    case RenderState_StencilFunc: b.stencilFunc = value, dirty = D3DDirty_DepthStencil; break;
    case RenderState_StencilRef: b.stencilRef = value, dirty = D3DDirty_DepthStencil; break;
    case RenderState_StencilReadMask: b.stencilReadMask = value, dirty = D3DDirty_DepthStencil; break;
    case RenderState_StencilWriteMask: b.stencilWriteMask = value, dirty = D3DDirty_DepthStencil; break;
    case RenderState_SrcBlendAlpha: b.srcBlendAlpha = value, dirty = D3DDirty_Blend; break;
    case RenderState_DestBlendAlpha: b.destBlendAlpha = value, dirty = D3DDirty_Blend; break;
    default: break;
    }
    States.dirty |= dirty;
}

// Stores one sampler setting for one stage; a bad stage or an unknown state is ignored and marks
// nothing.
void D3DState_SetSamplerState(int stage, int state, int32_t value)
{
    if (stage < 0 || stage >= kTextureStages) return;
    D3DStateBlock& b = StateBlock;
    switch (state) {
    case SamplerState_MagFilter: b.magFilter[stage] = value; break;
    case SamplerState_MinFilter: b.minFilter[stage] = value; break;
    case SamplerState_AddressU: b.addressU[stage] = value; break;
    case SamplerState_AddressV: b.addressV[stage] = value; break;
    case SamplerState_MipFilter: b.mipFilter[stage] = value; break;
    case SamplerState_MinMip: b.minLod[stage] = FloatOf(value); break;
    case SamplerState_MaxMip: b.maxLod[stage] = FloatOf(value); break;
    case SamplerState_MipBias: b.mipBias[stage] = FloatOf(value); break;
    case SamplerState_MaxAnisotropy: b.maxAnisotropy[stage] = value; break;
    default: return;
    }
    // A stage without a texture is not marked. Its new value waits in StateBlock until the stage
    // is marked again, which happens when a texture returns to it.
    if (GR_D3D_StageTexture(stage)) States.dirty |= D3DDirty_Sampler(stage);
}

// Resets only the states listed here; others, such as the depth function, the stencil settings and
// the samplers, keep their values.
void D3DState_Reset()
{
    D3DStateBlock& b = StateBlock;
    b.srcBlend = b.srcBlendAlpha = GpuBlend_One;
    b.destBlend = b.destBlendAlpha = GpuBlend_Zero;
    b.cullMode = 0;
    b.fillMode = 3;
    b.blendEnable = false;
    b.depthEnable = true;
    b.lightingEnable = true;
    States.dirty |= D3DDirty_StateObjects;
}

// Copies the settings alone, so the dirty bits and the device objects are unaffected.
void D3DState_Save() { SavedBlock = StateBlock; }

void D3DState_Restore()
{
    StateBlock = SavedBlock;
    // The restored values may differ from what the device has bound, so the state objects are
    // marked without comparing.
    States.dirty |= D3DDirty_StateObjects;
}

void D3DState_MarkDirty(uint32_t bits) { States.dirty |= bits; }

uint32_t D3DState_DirtyWord() { return States.dirty; }

// Brings the device in line with the settings before a draw. Pass true for the built-in shaders,
// which need their constants, and false for a user shader. Afterwards the handled bits are
// cleared; a user-shader draw instead leaves the D3DDirty_UserShaderDraw bits set for the next
// built-in draw.
void D3DState_Apply(bool withConstants)
{
    // Without a device the dirty bits stay set, so no change made meanwhile is lost.
    if (!GR_D3D_Device) return;
    if (withConstants) UploadConstants();
    if (States.dirty & D3DDirty_Blend) ApplyBlend();
    if (States.dirty & D3DDirty_DepthStencil) ApplyDepthStencil();
    if (States.dirty & D3DDirty_Rasterizer) ApplyRasterizer();
    if (States.dirty & D3DDirty_Samplers) {
        int count = BuildSamplers();
        // Binding starts at stage 0 and covers every stage up to the highest one marked.
        if (count > 0) GR_D3D_Context->PSSetSamplers(0, uint32_t(count), States.samplers);
    }
    // A user shader binds its own buffers over the built-in constants' slots, so the next built-in
    // draw must bind them again even when nothing in them changed.
    States.dirty = withConstants ? States.dirty & uint32_t(D3DDirty_Samplers) : uint32_t(D3DDirty_UserShaderDraw);
}

// Lets go of every device object held in States, as must happen before the device itself goes.
void D3DState_Release()
{
    GpuReleaseAndNull(States.blend);
    GpuReleaseAndNull(States.depthStencil);
    GpuReleaseAndNull(States.rasterizer);
    for (GpuSamplerState*& sampler : States.samplers) GpuReleaseAndNull(sampler);
    GpuReleaseAndNull(States.transformConstants);
    GpuReleaseAndNull(States.lightConstants);
    GpuReleaseAndNull(States.pixelConstants);
    GpuReleaseAndNull(States.fogConstants);
    // Marks everything, so the next D3DState_Apply builds the objects again from the kept
    // settings.
    States.dirty = D3DDirty_All;
}
