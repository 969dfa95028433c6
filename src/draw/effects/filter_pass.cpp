/*
 * Filters one room layer in two calls. FilterHost_LayerBegin either redirects the layer into a
 * pooled surface or just notes how deep the surface and GPU state stacks are; FilterHost_LayerEnd
 * rewinds both stacks to those depths and hands the picture to RunFilter, which binds the shader,
 * fills its uniforms and draws it as a quad. The two calls share the host: its surface id tells
 * the end which mode the begin took, -1 standing for whole-target mode, and its recorded depths go
 * back to -1 once used. A begin must therefore come before its end.
 */
#include "draw/effects/filter_pass.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/consoles/console.h"
#include "core/errors/script_exception.h"
#include "core/values/value_conversion.h"
#include "draw/effects/effect_instances.h"
#include "draw/effects/effect_services.h"
#include "draw/effects/effects_manager.h"
#include "draw/shapes/primitives.h"
#include "draw/views/camera_manager.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/shaders.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_reference.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite_table.h"

#include <cstring>
#include <vector>

namespace {

// Numbered as Direct3D numbers its blend factors, since render states are held as plain integers.
constexpr int32_t kBlendOne = 2, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendInvDestAlpha = 8;
// One bit per channel, so 0xF writes red, green, blue and alpha.
constexpr int32_t kAllColourChannels = 0xF;

// What the end of a pass gives back: the shader, the three matrices and the draw depth.
struct SavedDrawState {
    Shader* shader;
    Matrix world, view, projection;
    float depth;
};

// Looked up by name at each begin, so a changed member takes effect with the next layer drawn; a
// host without the member filters the whole target.
bool SingleLayer(KWObjectBase* host)
{
    const RValue* member = FX_FindSetMember(host, "vlAffectsSingleLayerOnly");
    return member && RValueToBool(member);
}

// Called last in a single-layer begin, so the depths already count the surface and the GPU state
// pushed there. PopBackToBegin stops above those two levels and FilterHost_LayerEnd pops them
// itself.
void RecordStackDepths(FilterHost* host)
{
    host->surfaceDepth = Surface_StackDepth();
    host->stateDepth = RenderStates.StackDepth();
}

// Pops the levels the layer's drawing left pushed above those "layer_begin" recorded. False when
// the drawing popped levels below them, so a single-layer surface is no longer the target; the
// GPU state that "layer_begin" pushed is then popped here.
bool PopBackToBegin(FilterHost* host, int32_t layerId)
{
    const int32_t surfaceDepth = host->surfaceDepth, stateDepth = host->stateDepth;
    // Cleared as soon as they are copied, so an end without a begin of its own finds -1 and
    // rewinds nothing.
    host->surfaceDepth = host->stateDepth = -1;
    if (surfaceDepth < 0 || (Surface_StackDepth() == surfaceDepth && RenderStates.StackDepth() == stateDepth))
        return true;
    DebugConsolePrintf("Layer %d left the surface or GPU state stack unbalanced; its filter restores them\n", layerId);
    // With a recorded depth of 2 and a present depth of 4, two pops restore it. A pop that returns
    // false ends the loop, so it cannot spin.
    while (Surface_StackDepth() > surfaceDepth && Surface_PopTarget()) {}
    while (RenderStates.StackDepth() > stateDepth) RenderStates.PopState();
    // A depth that still differs lies below the recorded one, and no pop can bring a lost level
    // back.
    if (Surface_StackDepth() == surfaceDepth && RenderStates.StackDepth() == stateDepth) return true;
    // The matching state depth shows that the level pushed by "layer_begin" is still there. It has
    // to go now, because FilterHost_LayerEnd returns early on false and would leave it pushed.
    if (host->surface != -1 && RenderStates.StackDepth() == stateDepth) RenderStates.PopState();
    return false;
}

// The id is cleared together with the release: any id but -1 makes FilterHost_LayerEnd treat the
// layer as drawn into its own surface.
void ReleaseHostSurface(FilterHost* host)
{
    FX_ReleaseTempSurface(host->surface);
    host->surface = -1;
}

// The surface made the target; false, with the stack as it was, when the stack cannot take it.
bool PushTarget(int32_t surface)
{
    // The depth is compared again after a failed push, because a push may add its level and still
    // return false; that level is then taken off.
    const int depth = Surface_StackDepth();
    if (depth < kSurfaceStackLevels && Surface_PushTarget(0, surface)) return true;
    if (Surface_StackDepth() > depth) Surface_PopTarget();
    return false;
}

// The host's surface made the target; false, with the surface given back, when there is none or
// it cannot be made the target (the layer is then drawn unfiltered).
bool PushLayerSurface(FilterHost* host)
{
    // A negative id means that FX_AcquireTempSurface could make no surface, so there is nothing to
    // give back.
    if (host->surface >= 0 && PushTarget(host->surface)) return true;
    if (host->surface >= 0) ReleaseHostSurface(host);
    return false;
}

// Draws the layer through the view the previous target had.
void ApplyClonedView(CCamera* active, CCamera* clone)
{
    // The clone serves this one call: its view area goes into the active camera, its own Apply
    // follows, and it is destroyed by id, so the caller must not use the pointer afterwards.
    SetCameraViewArea(clone->viewX, clone->viewY, clone->viewWidth, clone->viewHeight, clone->angle, active);
    clone->Apply();
    CameraManager.DestroyById(clone->GetID(), nullptr);
}

// Alpha drawn into the cleared surface accumulates as coverage, so it composites premultiplied.
void PremultiplyPlainBlending()
{
    // Only the plain source-alpha blend with no separate alpha factors is changed; another blend
    // mode set by the game stays as it is.
    if (RenderStates.GetRenderState(RenderState_SeparateAlphaBlend) != 0 ||
        RenderStates.GetRenderState(RenderState_SrcBlend) != kBlendSrcAlpha ||
        RenderStates.GetRenderState(RenderState_DestBlend) != kBlendInvSrcAlpha)
        return;
    RenderStates.SetRenderState(RenderState_SeparateAlphaBlend, 1);
    // Alpha becomes source * (1 - target) + target. Two draws of alpha 0.5 on the cleared surface
    // give 0.5, then 0.5 * 0.5 + 0.5 = 0.75, the true coverage; the plain factors would give 0.25
    // and then 0.375.
    RenderStates.SetRenderState(RenderState_SrcBlendAlpha, kBlendInvDestAlpha);
    RenderStates.SetRenderState(RenderState_DestBlendAlpha, kBlendOne);
}

// A size below 1 gives 0 instead of a division by zero; a size of 4 gives 0.25.
float Reciprocal(int32_t size) { return size < 1 ? 0.0f : 1.0f / float(size); }

void SetPair(int32_t uniform, float first, float second)
{
    const float values[2] = {first, second};
    Shader_SetUniformF(uniform, 2, values);
}

void SetOne(int32_t uniform, float value) { Shader_SetUniformF(uniform, 1, &value); }

void SetBuiltinUniforms(const FilterHost& host, int32_t width, int32_t height, float cameraX, float cameraY, bool single)
{
    // Elapsed time is counted in microseconds, so 1500000 becomes 1.5 seconds.
    const float seconds = float(host.elapsed) / 1000000.0f;
    SetOne(host.uniforms[FilterUniform_VTime], seconds);
    SetOne(host.uniforms[FilterUniform_PTime], seconds);
    SetPair(host.uniforms[FilterUniform_SurfaceDimensions], float(width), float(height));
    SetPair(host.uniforms[FilterUniform_SurfaceTexelSize], Reciprocal(width), Reciprocal(height));
    SetPair(host.uniforms[FilterUniform_CamOffset], cameraX, cameraY);
    // The 1 goes with single-layer mode, whose surface has gathered colour already multiplied by
    // its alpha.
    SetOne(host.uniforms[FilterUniform_PreMultiplyAlpha], single ? 1.0f : 0.0f);
}

// An array parameter: floats as they are, integers and truths as 32-bit integer bits.
void SetArrayParameter(int32_t uniform, int32_t type, const RefDynamicArrayOfRValue& array)
{
    // A sampler takes a single sprite, so an array given for one sets nothing.
    if (type == EffectParameter_Sampler) return;
    std::vector<float> values(size_t(array.length));
    for (int32_t i = 0; i < array.length; ++i) {
        const RValue* element = &array.elements[i];
        if (type == EffectParameter_Float) {
            values[size_t(i)] = float(RValueToReal(element));
            continue;
        }
        const int32_t bits = RValueToInt32(element);
        // The bits are copied unchanged: integer 1 is stored as 0x00000001, not as the 0x3F800000
        // of 1.0f. Using memcpy keeps this within the aliasing rules.
        std::memcpy(&values[size_t(i)], &bits, 4);
    }
    Shader_SetUniformFArray(uniform, array.length, values.data());
}

// Frame 0 of the sprite on the sampler's stage, with its size uniforms and sampler states.
void SetSamplerParameter(const FilterHost& host, size_t i, const RValue& value)
{
    const CSprite* sprite = Sprite_GetByIndex(RValueToInt32(&value));
    // A missing sprite or one of another kind leaves the stage's texture, size uniforms and
    // sampler states untouched.
    if (!sprite || sprite->kind != SpriteKind_Bitmap) return;
    const int32_t stage = host.parameterUniforms[i];
    const SpriteFrameTexture frame = sprite->GetFrameTexture(0);
    const TextureReference reference = frame.entry ? TextureReference{frame.entry->textureId, reinterpret_cast<const uint8_t*>(frame.entry)}
                                                   : TextureReference{frame.textureId, nullptr};
    // Vertices already queued must be drawn before the stage changes, or they would be drawn with
    // the new texture.
    VertexBuilder_Flush();
    GR_D3D_SetTexture(stage, TextureReference_Native(reference));
    SetPair(host.dimensionUniforms[i], float(sprite->width), float(sprite->height));
    SetPair(host.texelSizeUniforms[i], Reciprocal(sprite->width), Reciprocal(sprite->height));
    const EffectParameter& parameter = host.description->parameters[i];
    const int32_t address = parameter.repeat ? 0 : 1;
    const int32_t filter = parameter.filter ? 1 : 0;
    RenderStates.SetSamplerState(stage, SamplerState_AddressU, address);
    RenderStates.SetSamplerState(stage, SamplerState_AddressV, address);
    RenderStates.SetSamplerState(stage, SamplerState_MagFilter, filter);
    RenderStates.SetSamplerState(stage, SamplerState_MinFilter, filter);
}

// Goes by index because the host's uniform lists run parallel to the description's parameters.
// Values are read from the host at each pass, and a parameter the host has no member for is
// skipped.
void SetParameters(FilterHost& host)
{
    const std::vector<EffectParameter>& parameters = host.description->parameters;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const RValue* value = FX_FindSetMember(&host, parameters[i].name.c_str());
        if (!value) continue;
        const int32_t uniform = host.parameterUniforms[i];
        const int32_t type = parameters[i].type;
        if (RValueKind(value) == ValueKind_Array && value->array) {
            SetArrayParameter(uniform, type, *value->array);
            continue;
        }
        float one = float(RValueToReal(value));
        // A single integer or truth is handed over as a float, unlike array elements, which carry
        // integer bits.
        if (type == EffectParameter_Float) Shader_SetUniformF(uniform, 1, &one);
        else if (type == EffectParameter_Int || type == EffectParameter_Bool) Shader_SetUniformI(uniform, 1, &one);
        else if (type == EffectParameter_Sampler) SetSamplerParameter(host, i, *value);
    }
}

// With identity matrices vertex positions count as clip-space coordinates, which the numbers in
// DrawOverTarget rely on.
void SetIdentityMatrices()
{
    Matrix identity;
    Matrix_SetIdentity(&identity);
    GR_SetMatrices(&identity, &identity, &identity);
}

// The surface as one quad over the whole target in clip space, rows top first.
void DrawOverTarget(int32_t surface, int32_t width, int32_t height)
{
    // For 800 by 600 the scales are 0.0025 and -0.00333, so the quad runs from (-1, 1) to (1, -1).
    // The vertical scale is negative because clip-space y points up.
    GR_Surface_DrawExt(surface, -1.0f, 1.0f, 2.0f / float(width), -2.0f / float(height), 0.0f, 0xFFFFFF, 1.0f);
    // Flushed at once, so the quad is drawn before the caller changes the shader, matrices or
    // render states it needs.
    VertexBuilder_Flush();
}

// The shader is only made pending here; RunFilter binds it with Shader_Apply on its normal way
// out, while the error path leaves it pending.
void Restore(const SavedDrawState& saved)
{
    GR_DrawDepth = saved.depth;
    GR_SetMatrices(&saved.world, &saved.view, &saved.projection);
    Shader_SetPending(saved.shader);
}

// The filter's shader over `source` into the bound target; whole-target mode then copies the
// filtered picture from `copy` back into `source`.
void RunFilter(FilterHost& host, int32_t source, int32_t width, int32_t height, int32_t copy)
{
    const bool single = copy < 0;
    const CCamera* camera = CameraManager.Active();
    // The shader the drawing asked for: the bound one, unless a report left another bound.
    const SavedDrawState saved = {PendingShader, GR_GetMatrix(MatrixSlot_World), GR_GetMatrix(MatrixSlot_View),
        GR_GetMatrix(MatrixSlot_Projection), GR_DrawDepth};
    RenderStates.PushState();
    const int32_t surfaceDepth = Surface_StackDepth();
    // Nothing but the state level has been pushed at this point, so popping it is all the undoing
    // needed; the target then stays unfiltered.
    if (!single && !PushTarget(copy)) return RenderStates.PopState();
    Shader_SetPending(host.shader);
    try {
        Shader_Apply();  // a filter whose shader failed reports it here
    } catch (const KWVSLException&) {
        // In whole-target mode the copy is still the target here and must come off before the
        // error travels on.
        while (Surface_StackDepth() > surfaceDepth && Surface_PopTarget()) {}
        RenderStates.PopState();
        Restore(saved);
        throw;
    }
    // States left over from the game's drawing could hide part of the quad or drop a channel. With
    // blending off the quad replaces the target's pixels.
    RenderStates.SetRenderState(RenderState_DepthTest, 0);
    RenderStates.SetRenderState(RenderState_DepthWrite, 0);
    RenderStates.SetRenderState(RenderState_BlendEnable, 0);
    RenderStates.SetRenderState(RenderState_ColourWriteMask, kAllColourChannels);
    RenderStates.SetRenderState(RenderState_CullMode, 0);
    SetIdentityMatrices();
    SetBuiltinUniforms(host, width, height, camera ? camera->viewX : 0.0f, camera ? camera->viewY : 0.0f, single);
    SetParameters(host);
    if (single) {
        RenderStates.SetRenderState(RenderState_BlendEnable, 1);
        RenderStates.SetRenderState(RenderState_SeparateAlphaBlend, 0);
        // Premultiplied compositing: colour 0.3 with alpha 0.5 over 0.8 gives 0.3 + 0.8 * 0.5 =
        // 0.7. The colour is not multiplied by alpha a second time.
        RenderStates.SetRenderState(RenderState_SrcBlend, kBlendOne);
        RenderStates.SetRenderState(RenderState_DestBlend, kBlendInvSrcAlpha);
    }
    GR_DrawDepth = 0.0f;
    DrawOverTarget(source, width, height);
    if (!single) {
        // The order matters: with the copy off the stack, `source` is the target again and the
        // copy can be read. The null shader keeps the filter from running twice, and blending is
        // still off, so the copy overwrites.
        Surface_PopTarget();
        Shader_SetPending(nullptr);
        Shader_Apply();
        // Set again after the change of target, since DrawOverTarget counts on identity matrices.
        SetIdentityMatrices();
        DrawOverTarget(copy, width, height);
    }
    RenderStates.PopState();
    Restore(saved);
    Shader_Apply();
}

}  // namespace

void FilterHost_LayerBegin(FilterHost* host, int32_t)
{
    if (!host || !FX_InDrawEvent()) return;
    host->surfaceRefused = false;
    if (!SingleLayer(host)) return RecordStackDepths(host);
    // A negative id means that no surface is the target, so the size is the device's.
    const int32_t target = Surface_GetTarget();
    const int32_t width = target >= 0 ? GR_Surface_GetWidth(target) : GR_GetRenderTargetWidth();
    const int32_t height = target >= 0 ? GR_Surface_GetHeight(target) : GR_GetRenderTargetHeight();
    host->surface = FX_AcquireTempSurface(width, height);
    if (!PushLayerSurface(host)) {
        // The surface id is -1 again by now, which looks like whole-target mode; this flag is what
        // stops FilterHost_LayerEnd from filtering the whole target instead.
        host->surfaceRefused = true;
        return;
    }
    CCamera* active = CameraManager.Active();
    CCamera* clone = active ? CameraManager.CloneCamera(active->GetID()) : nullptr;
    GR_Draw_Clear(0);
    if (clone) ApplyClonedView(active, clone);
    // The pushed level confines the blending change: popping it at the end brings the earlier
    // alpha factors back.
    RenderStates.PushState();
    PremultiplyPlainBlending();
    RecordStackDepths(host);
}

void FilterHost_LayerEnd(FilterHost* host, int32_t layerId)
{
    if (!host || !FX_InDrawEvent()) return;
    const bool single = host->surface != -1;
    // Refusal is tested first because that begin recorded no depths, so there is nothing to
    // rewind.
    if (host->surfaceRefused || !PopBackToBegin(host, layerId)) {
        host->surfaceRefused = false;
        if (single) ReleaseHostSurface(host);
        return;
    }
    const int32_t target = Surface_GetTarget();
    if (target < 0) return;
    const int32_t width = GR_Surface_GetWidth(target), height = GR_Surface_GetHeight(target);
    if (single) {
        // Both come off before the filter runs: the layer's surface must stop being the target
        // before it is read, and the result belongs in the target the layer began with.
        RenderStates.PopState();
        Surface_PopTarget();
        RunFilter(*host, target, width, height, -1);
        ReleaseHostSurface(host);
        return;
    }
    // The target cannot be read while it is drawn into, so the filter writes to a second surface;
    // without one the picture stays as drawn.
    const int32_t copy = FX_AcquireTempSurface(width, height);
    if (copy < 0) return;
    RunFilter(*host, target, width, height, copy);
    FX_ReleaseTempSurface(copy);
}
