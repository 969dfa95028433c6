// Effect instances: the script-visible objects a layer's effect value holds (EffectInstance, kind
// 22), each carrying its description and a host whose members are the effect's parameters and
// methods; a filter's host is a FilterHost (kind 21) running its shader. Both belong to the
// collector; an instance keeps its host alive. Main thread only.
#pragma once

#include "core/objects/kw_object_base.h"
#include "draw/effects/effect_descriptions.h"

#include <cstdint>
#include <vector>

struct Shader;

constexpr int32_t ObjectKind_FilterHost = 21;

// The uniforms every filter pass sets when its shader declares them, in this order.
enum FilterUniform { FilterUniform_VTime, FilterUniform_PTime, FilterUniform_SurfaceDimensions,
    FilterUniform_SurfaceTexelSize, FilterUniform_CamOffset, FilterUniform_PreMultiplyAlpha, FilterUniform_Count };

class FilterHost : public KWObjectBase {
public:
    FilterHost(Shader* shader, const EffectDescription* description);

    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    Shader* shader;
    const EffectDescription* description;
    int32_t surface = -1;
    int64_t startTime = -1;  // microseconds, -1 before the first step
    int64_t elapsed = 0;
    // From "layer_begin" to "layer_end": the stack depths the layer's drawing starts at (-1
    // outside), and whether single-layer mode had no surface to draw the layer into.
    int32_t surfaceDepth = -1, stateDepth = -1;
    bool surfaceRefused = false;
    int32_t uniforms[FilterUniform_Count];
    // Per parameter: its uniform (a sampler's register slot), and for samplers the uniforms of
    // "<name>Dimensions" and "<name>TexelSize" (-1 for the others).
    std::vector<int32_t> parameterUniforms, dimensionUniforms, texelSizeUniforms;
};

class EffectInstance : public KWObjectBase {
public:
    EffectInstance(KWObjectBase* host, const EffectDescription* description);

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;
    void PrepareFree() override;

    KWObjectBase* host;
    const EffectDescription* description;
    int32_t serialNumber;
    int32_t lastSteppedFrame = -1;
};

// A new instance of the effect of that name, or null: for a name without description kind, a
// filter whose shader does not exist, or a scripted effect whose constructor script does not. A
// scripted effect's host is the struct its script constructs, with the game start's self, given
// an "@@Dispose@@" that calls its "cleanup". The host's parameter members start at their defaults
// and "vlAffectsSingleLayerOnly" at the integer 0.
EffectInstance* FX_CreateEffectInstance(const char* name);
// The host of the instance a value holds, or null.
KWObjectBase* FX_GetFilterHost(const RValue* value);
// Calls the host's member of that name when it is a method; nothing otherwise.
void FX_CallMethod(KWObjectBase* host, const char* method, int32_t argc, RValue* args);
// Sets the host member of a parameter's name to a copy of the value; false, with nothing
// changed, when the name is no parameter of the instance's description.
bool FX_SetParameter(EffectInstance* instance, const char* name, const RValue* value);
// Sets the host member of every parameter whose name is a set member of the struct; false when
// the instance has no host, no description with parameters, or the struct is null.
bool FX_SetParameters(EffectInstance* instance, KWObjectBase* parameters);
// The host member of a parameter's name, made when absent; null when the name is no parameter.
RValue* FX_GetParameterValue(EffectInstance* instance, const char* name);
// A new "EffectParameterObject" struct holding one member per parameter, each the host member's
// value (undefined when the host has none); null without host or parameters.
KWObjectBase* FX_GetParameters(EffectInstance* instance);
// out := a new array of the parameter names; out stays as it is without host or parameters.
void FX_GetParameterNames(EffectInstance* instance, RValue* out);
// The host's member of that name when it is set, else null.
RValue* FX_GetHostMember(EffectInstance* instance, const char* name);
// The object's member of that name when it is set, else null; never adds the member.
RValue* FX_FindSetMember(KWObjectBase* object, const char* name);
// Sets a host member from stored data of a parameter type: 32-bit floats, 32-bit integers, bytes
// (truths) or sprite-name texts; fewer than two values give one value, more an array.
void FX_SetParameterFromData(EffectInstance* instance, const char* name, int32_t type, int32_t count, const void* data);
