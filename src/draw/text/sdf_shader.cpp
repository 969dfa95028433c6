/*
 * Draws distance-field text by switching one named shader on and off around a line. Only the
 * shader's index is kept, so the shader itself is fetched again at each begin. SdfActive pairs the
 * calls: a begin that declines leaves it false, and the matching end then changes nothing.
 */
#include "draw/text/sdf_shader.h"

#include "gfx/state/render_state_manager.h"
#include "gfx/state/shaders.h"

#include <cstdint>

namespace {

constexpr int32_t kLinear = 1;

int32_t SdfShaderIndex = -1;
bool SdfActive = false;
int32_t SavedStage = -1;
int32_t SavedMag = 0;
int32_t SavedMin = 0;

Shader* SdfShader() { return Shader_GetByIndex(SdfShaderIndex); }

}  // namespace

void Font_FindSdfShader()
{
    SdfShaderIndex = Shader_FindByName("__kw_sdf_shader");
    SdfActive = false;
}

void Font_BeginSdf()
{
    Shader* shader = SdfShader();
    if (PendingShader != nullptr || shader == nullptr || SdfActive) return;
    Shader_SetPending(shader);
    Shader_Apply();
    // Read once the shader is applied and kept, so that the end restores this same stage; a
    // negative stage leaves the filters alone.
    SavedStage = ShaderBaseTextureStage;
    if (SavedStage >= 0) {
        SavedMag = RenderStates.GetSamplerState(SavedStage, SamplerState_MagFilter);
        SavedMin = RenderStates.GetSamplerState(SavedStage, SamplerState_MinFilter);
        RenderStates.SetSamplerState(SavedStage, SamplerState_MagFilter, kLinear);
        RenderStates.SetSamplerState(SavedStage, SamplerState_MinFilter, kLinear);
    }
    SdfActive = true;
}

void Font_EndSdf()
{
    if (!SdfActive) return;
    Shader_SetPending(nullptr);
    Shader_Apply();
    if (SavedStage >= 0) {
        RenderStates.SetSamplerState(SavedStage, SamplerState_MagFilter, SavedMag);
        RenderStates.SetSamplerState(SavedStage, SamplerState_MinFilter, SavedMin);
    }
    SdfActive = false;
}
