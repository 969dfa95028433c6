/*
 * Builds effect instances and reads and writes their parameters. Creating one looks up the
 * description by name, makes a host for it (a native object bound to a shader, or the struct a
 * script constructs), wraps both in an instance and writes the defaults onto the host as members.
 * The values live on the host, not in the instance. The parameter functions match names against
 * the description's list, while the raw-data setter and the host-member getter take whatever name
 * they are given. Both native classes register with the garbage collector.
 */
#include "draw/effects/effect_instances.h"

#include "core/arrays/array_results.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "core/objects/struct_value.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "draw/effects/effect_services.h"
#include "draw/effects/effects_manager.h"
#include "draw/effects/filter_pass.h"
#include "draw/effects/layer_effect_values.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/state/shaders.h"
#include "gfx/textures/surfaces.h"
#include "sprites/table/sprite_table.h"

#include <cstring>
#include <string>

namespace {

KWObjectBase* FilterHostPrototype = nullptr;
KWObjectBase* ParameterObjectPrototype = nullptr;
int32_t NextSerialNumber = 0;

// The order must match the FilterUniform enum: the constructor stores the slot of name i in
// uniforms[i], and the enum values index that array.
const char* const kFilterUniformNames[FilterUniform_Count] = {
    "vl_vTime", "vl_pTime", "vl_pSurfaceDimensions", "vl_pSurfaceTexelSize", "vl_pCamOffset", "vl_pPreMultiplyAlpha",
};

// The native methods receive whatever self the call supplies. Checking the kind first makes the
// static_cast valid, and any other self turns the call into a no-op.
FilterHost* HostOf(KWObjectBase* self)
{
    return self && self->objectKind == ObjectKind_FilterHost ? static_cast<FilterHost*>(self) : nullptr;
}

void F_FilterCleanup(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue*)
{
    // Only forgets the surface id; F_FilterRoomEnd is the method here that frees the surface. The
    // same function also serves as "@@Dispose@@".
    if (FilterHost* host = HostOf(self)) host->surface = -1;
}

void F_FilterStep(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue*)
{
    FilterHost* host = HostOf(self);
    if (!host) return;
    const int64_t now = GR_Frame_Now();
    // The first step only records the start, so elapsed stays 0 until the second: steps at 5000000
    // and 5016000 microseconds give 16000.
    if (host->startTime < 0)
        host->startTime = now;
    else
        host->elapsed = now - host->startTime;
}

// The layer id argument; -1 when none is given.
int32_t LayerIdArgument(int argc, const RValue* args) { return argc > 0 ? RValueToInt32(&args[0]) : -1; }

void F_FilterLayerBegin(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    if (FilterHost* host = HostOf(self)) FilterHost_LayerBegin(host, LayerIdArgument(argc, args));
}

void F_FilterLayerEnd(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    if (FilterHost* host = HostOf(self)) FilterHost_LayerEnd(host, LayerIdArgument(argc, args));
}

void F_FilterRoomStart(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

void F_FilterRoomEnd(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue*)
{
    FilterHost* host = HostOf(self);
    if (!host) return;
    if (host->surface >= 0) GR_Surface_Free(host->surface, false);
    host->surface = -1;
}

void AddMethod(KWObjectBase* host, const char* name, BuiltinFn function, int32_t argc)
{
    KWObjectBase::AddObjectMember(host, name, JS_CreateNativeFunction(function, argc), 0);
}

RValue Int32Value(int32_t number)
{
    RValue value{.i64 = 0, .flags = 0, .kind = ValueKind_Int32};
    value.i32 = number;
    return value;
}

// Scripts see a truth as the integer 1 or 0 and a sampler as the result of a sprite lookup by
// name, done at this moment; a type outside the list gives the real 0.
RValue DefaultValue(int32_t type, const EffectValue& value)
{
    switch (type) {
    case EffectParameter_Float: return RValue_Real(value.real);
    case EffectParameter_Int: return Int32Value(value.integer);
    case EffectParameter_Bool: return Int32Value(value.truth ? 1 : 0);
    case EffectParameter_Sampler: return Int32Value(Sprite_Find(value.text.c_str()));
    default: return RValue_Real(0);
    }
}

// Value i of stored data of a parameter type.
EffectValue StoredValue(int32_t type, const void* data, int32_t i)
{
    EffectValue value = {0.0f, 0, false, ""};
    switch (type) {
    case EffectParameter_Float: std::memcpy(&value.real, static_cast<const float*>(data) + i, 4); break;
    case EffectParameter_Int: std::memcpy(&value.integer, static_cast<const int32_t*>(data) + i, 4); break;
    case EffectParameter_Bool: value.truth = static_cast<const uint8_t*>(data)[i] != 0; break;
    case EffectParameter_Sampler: {
        // Sampler data is an array of text pointers, so i steps by pointer size, not by 4 bytes; a
        // null entry becomes empty text.
        const char* text = static_cast<const char* const*>(data)[i];
        value.text = text ? text : "";
        break;
    }
    default: break;
    }
    return value;
}

// The member := one value, or an array of them when there are several.
void SetValues(KWObjectBase* host, const char* name, int32_t type, const std::vector<EffectValue>& values)
{
    // The list must not be empty, because element 0 is read for a size below 2; SetDefaults tests
    // for that and FX_SetParameterFromData refuses a count below 1.
    if (values.size() < 2) {
        const RValue single = DefaultValue(type, values[0]);
        KWObjectBase::AddValueMember(host, name, &single, 0);
        return;
    }
    RValue array = RValue_Real(0);
    CreateArray(&array, 0);
    for (const EffectValue& value : values) {
        // DefaultValue makes only numbers, so the elements need no release, unlike the array,
        // whose local hold is given up after the member is set.
        const RValue element = DefaultValue(type, value);
        Array_PushValue(array.array, &element);
    }
    KWObjectBase::AddValueMember(host, name, &array, 0);
    RValueFree(&array);
}

// Skips a parameter without a name or a defaults block, and one whose block is empty because its
// value count is 0; no member is made for these here.
void SetDefaults(KWObjectBase* host, const EffectDescription& description)
{
    for (const EffectParameter& parameter : description.parameters)
        if (!parameter.name.empty() && parameter.defaults && !parameter.defaults->empty())
            SetValues(host, parameter.name.c_str(), parameter.type, *parameter.defaults);
}

// A scripted effect's "@@Dispose@@": its own "cleanup", when that is a method.
void F_EffectDispose(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue*) { FX_CallMethod(self, "cleanup", 0, nullptr); }

KWObjectBase* MakeScriptedHost(const EffectDescription& description)
{
    KWObjectBase* host = FX_ConstructFromScript(description.shaderName.c_str(), FX_ConstructorSelf());
    if (host) AddMethod(host, "@@Dispose@@", F_EffectDispose, 0);
    return host;
}

FilterHost* MakeFilterHost(const EffectDescription& description)
{
    const int32_t index = Shader_FindByName(description.shaderName.c_str());
    if (index < 0) return nullptr;
    return new FilterHost(ShaderTable[size_t(index)], &description);
}

}  // namespace

FilterHost::FilterHost(Shader* filterShader, const EffectDescription* filterDescription)
    : shader(filterShader), description(filterDescription)
{
    objectKind = ObjectKind_FilterHost;
    GcRegisterObject(this);
    InitNativeClass(&FilterHostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    AddMethod(this, "cleanup", F_FilterCleanup, 0);
    AddMethod(this, "step", F_FilterStep, 0);
    AddMethod(this, "layer_begin", F_FilterLayerBegin, 1);
    AddMethod(this, "layer_end", F_FilterLayerEnd, 1);
    AddMethod(this, "room_start", F_FilterRoomStart, 0);
    AddMethod(this, "room_end", F_FilterRoomEnd, 0);
    AddMethod(this, "@@Dispose@@", F_FilterCleanup, 0);
    for (int32_t i = 0; i < FilterUniform_Count; ++i) uniforms[i] = Shader_GetUniformIndex(shader, kFilterUniformNames[i]);
    // Each parameter adds one entry to all three vectors, sampler or not, so index i means the
    // same parameter in each. A sampler named "noise" also looks for the uniforms
    // "noiseDimensions" and "noiseTexelSize".
    for (const EffectParameter& parameter : description->parameters) {
        const bool sampler = parameter.type == EffectParameter_Sampler;
        const char* name = parameter.name.c_str();
        parameterUniforms.push_back(sampler ? Shader_GetSamplerIndex(shader, name) : Shader_GetUniformIndex(shader, name));
        dimensionUniforms.push_back(sampler ? Shader_GetUniformIndex(shader, (parameter.name + "Dimensions").c_str()) : -1);
        texelSizeUniforms.push_back(sampler ? Shader_GetUniformIndex(shader, (parameter.name + "TexelSize").c_str()) : -1);
    }
}

void FilterHost::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void FilterHost::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    delete this;
}

EffectInstance::EffectInstance(KWObjectBase* effectHost, const EffectDescription* effectDescription)
    : host(effectHost), description(effectDescription), serialNumber(NextSerialNumber)
{
    // The initializer has already taken the current number. After 0x7FFFFFFF the counter returns
    // to 0, which avoids signed overflow but means that numbers can repeat.
    NextSerialNumber = NextSerialNumber == 0x7FFFFFFF ? 0 : NextSerialNumber + 1;
    objectKind = ObjectKind_EffectInstance;
    className = "EffectInstance";
    GcRegisterObject(this);
    // The host is held in a plain C++ field, so the collector has to be told of this new reference
    // explicitly.
    GcWriteBarrier(this, host);
}

// The host field is not a script member, so it is queued by hand; otherwise a host reachable only
// through its instance could be collected while in use.
bool EffectInstance::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    GcQueueForMark(host, false);
    return true;
}

void EffectInstance::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void EffectInstance::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    delete this;
}

// Drops the reference without freeing the host, which the collector owns. The parameter functions
// test for a null host, so from then on they change nothing.
void EffectInstance::PrepareFree()
{
    host = nullptr;
    KWObjectBase::PrepareFree();
}

EffectInstance* FX_CreateEffectInstance(const char* name)
{
    if (!name) return nullptr;
    const EffectDescription& description = FX_GetEffectDescription(name);
    KWObjectBase* host = description.kind == EffectKind_Filter   ? MakeFilterHost(description)
                         : description.kind == EffectKind_Effect ? MakeScriptedHost(description)
                                                                 : nullptr;
    if (!host) return nullptr;
    auto* instance = new EffectInstance(host, &description);
    SetDefaults(host, description);
    const RValue single = Int32Value(0);
    // Written after the defaults, so a parameter of the same name does not decide the starting
    // value.
    KWObjectBase::AddValueMember(host, "vlAffectsSingleLayerOnly", &single, 0);
    return instance;
}

KWObjectBase* FX_GetFilterHost(const RValue* value)
{
    EffectInstance* instance = FX_GetEffectInstance(value);
    return instance ? instance->host : nullptr;
}

void FX_CallMethod(KWObjectBase* host, const char* method, int32_t argc, RValue* args)
{
    if (!host) return;
    RValue* member = host->FindMemberByName(method);
    if (!member) return;
    // The result is unused but must be released, since a method may return a text or an array that
    // holds memory.
    RValue out = RValue_Real(0);
    CallMethodIfCallable(host, &out, member, argc, args);
    RValueFree(&out);
}

bool FX_SetParameter(EffectInstance* instance, const char* name, const RValue* value)
{
    if (!instance || !instance->host || !instance->description) return false;
    for (const EffectParameter& parameter : instance->description->parameters) {
        if (parameter.name != name) continue;
        // The value is passed on as given; the parameter's type, min and max are not applied here.
        // The first parameter of that name ends the search.
        KWObjectBase::AddValueMember(instance->host, name, value, 0);
        return true;
    }
    return false;
}

namespace {

// The parameters of an instance that has a host; null without a host or a parameter.
const std::vector<EffectParameter>* ParametersOf(const EffectInstance* instance)
{
    // An empty list counts as no list, so for an effect without parameters FX_SetParameters gives
    // false and FX_GetParameters null.
    if (!instance || !instance->host || !instance->description || instance->description->parameters.empty()) return nullptr;
    return &instance->description->parameters;
}

}  // namespace

bool FX_SetParameters(EffectInstance* instance, KWObjectBase* parameters)
{
    const std::vector<EffectParameter>* list = ParametersOf(instance);
    if (!list || !parameters) return false;
    // Walks the description, not the struct: members that are no parameters are ignored,
    // parameters the struct lacks keep their values, and the result is true even when nothing
    // matched.
    for (const EffectParameter& parameter : *list)
        if (const RValue* value = FX_FindSetMember(parameters, parameter.name.c_str()))
            KWObjectBase::AddValueMember(instance->host, parameter.name.c_str(), value, 0);
    return true;
}

RValue* FX_GetParameterValue(EffectInstance* instance, const char* name)
{
    const std::vector<EffectParameter>* list = ParametersOf(instance);
    if (!list || !name) return nullptr;
    for (const EffectParameter& parameter : *list)
        if (parameter.name == name) return instance->host->MemberByName(name);
    return nullptr;
}

KWObjectBase* FX_GetParameters(EffectInstance* instance)
{
    const std::vector<EffectParameter>* list = ParametersOf(instance);
    if (!list) return nullptr;
    RValue result = RValue_Real(0);
    Struct_Create(&result);
    KWObjectBase* object = result.object;
    object->InitNativeClass(&ParameterObjectPrototype, "EffectParameterObject", "[[EffectParameterObject]]", nullptr, 0);
    const RValue undefined = {.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    for (const EffectParameter& parameter : *list) {
        // Looks the member up without adding it, so reading adds nothing to the host, yet the
        // result has a member for each parameter name.
        const RValue* value = FX_FindSetMember(instance->host, parameter.name.c_str());
        KWObjectBase::AddValueMember(object, parameter.name.c_str(), value ? value : &undefined, 0);
    }
    return object;
}

void FX_GetParameterNames(EffectInstance* instance, RValue* out)
{
    const std::vector<EffectParameter>* list = ParametersOf(instance);
    if (!list || !out) return;
    CreateArray(out, 0);
    for (const EffectParameter& parameter : *list) {
        RValue name = RValue_Real(0);
        RValueInitString(&name, parameter.name.c_str());
        Array_PushValue(out->array, &name);
        RValueFree(&name);
    }
}

RValue* FX_GetHostMember(EffectInstance* instance, const char* name)
{
    return instance && instance->host ? FX_FindSetMember(instance->host, name) : nullptr;
}

RValue* FX_FindSetMember(KWObjectBase* object, const char* name)
{
    return object && name && object->HasMember(name) ? object->FindMemberByName(name) : nullptr;
}

void FX_SetParameterFromData(EffectInstance* instance, const char* name, int32_t type, int32_t count, const void* data)
{
    if (!instance || !instance->host || !name || !data || count < 1) return;
    std::vector<EffectValue> values;
    for (int32_t i = 0; i < count; ++i) values.push_back(StoredValue(type, data, i));
    // The name is not checked against the description, so it need not be a parameter. A count of 3
    // gives an array of three, a count of 1 a plain value.
    SetValues(instance->host, name, type, values);
}
