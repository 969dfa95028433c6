/*
 * Gives scripts an effect object whose settings drive the processing instances placed in bus
 * slots. The object holds the limited parameter values and owns its instances, one made for each
 * slot it is put in. A script write goes through SetParam, which limits the value, stores it and
 * passes it to those instances. AudioBus_SetEffectSlot swaps instances under the bus manager's
 * lock, and the destructor detaches them from the buses before deleting them.
 */
#include "audio/engine/effect_struct.h"

#include "audio/engine/audio_engine.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/delay_effect.h"
#include "audio/layer/filter_effect.h"
#include "audio/layer/reverb_effect.h"
#include "audio/layer/tremolo_effect.h"
#include "core/gc/garbage_collector.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"

#include <algorithm>
#include <iterator>
#include <span>

using namespace zorove_al;

namespace {

// A row's position is the parameter's index in params, in the script accessors and in the
// instances. Row 0 must stay "bypass", which has accessors of its own.
const EffectParamInfo kDelayParams[] = {
    {"bypass", 0, 1, 0, true}, {"time", 0, 5, 0.2f, false}, {"feedback", 0, 1, 0.5f, false}, {"mix", 0, 1, 0.35f, false}};
const EffectParamInfo kHighPassParams[] = {{"bypass", 0, 1, 0, true}, {"cutoff", 10, 20000, 1500, false}, {"q", 1, 100, 1.5f, false}};
const EffectParamInfo kLowPassParams[] = {{"bypass", 0, 1, 0, true}, {"cutoff", 10, 20000, 500, false}, {"q", 1, 100, 1.5f, false}};
const EffectParamInfo kReverbParams[] = {
    {"bypass", 0, 1, 0, true}, {"size", 0, 1, 0.7f, false}, {"damp", 0, 1, 0.1f, false}, {"mix", 0, 1, 0.35f, false}};
const EffectParamInfo kTremoloParams[] = {{"bypass", 0, 1, 0, true},     {"rate", 0, 20, 5, false},
                                          {"intensity", 0, 1, 1, false}, {"offset", 0, 1, 0, false},
                                          {"shape", 0, 4, 0, true}};

struct EffectType {
    const char* className;
    const char* prototypeName;
    std::span<const EffectParamInfo> rows;
};

// The position is the effect's type number and must agree with the cases of AudioEffect_Create and
// with IsFilter.
const EffectType kTypes[kEffectTypeCount] = {
    {"BitcrusherEffect", "BitcrusherEffectPrototype", kBitcrusherEffectParams},
    {"DelayEffect", "DelayEffectPrototype", kDelayParams},
    {"GainEffect", "GainEffectPrototype", kGainEffectParams},
    {"HPF2Effect", "HPF2EffectPrototype", kHighPassParams},
    {"LPF2Effect", "LPF2EffectPrototype", kLowPassParams},
    {"Reverb1Effect", "Reverb1EffectPrototype", kReverbParams},
    {"TremoloEffect", "TremoloEffectPrototype", kTremoloParams},
};

KWObjectBase* prototypes[kEffectTypeCount] = {};

bool IsFilter(int32_t type)
{
    // The two types whose parameter 1 is a cutoff frequency.
    return type == 3 || type == 4;
}

AudioEffectStruct* StructOf(KWObjectBase* self)
{
    // An unchecked cast: self must be an AudioEffectStruct.
    return static_cast<AudioEffectStruct*>(self);
}

RValue* SetEffectResult(RValue* result, RValue value)
{
    // Frees what the result held before it is overwritten, since plain assignment would lose it.
    RValueFree(result);
    *result = value;
    return result;
}

RValue* GetType(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    return SetEffectResult(result, RValue{.i32 = StructOf(self)->type, .flags = 0, .kind = ValueKind_Int32});
}

RValue* GetEffectBypass(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    return SetEffectResult(result, RValue{.real = StructOf(self)->GetParam(0) != 0.0f ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool});
}

RValue* SetEffectBypass(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    StructOf(self)->SetParam(0, RValueToBool(args[0]) ? 1.0f : 0.0f);
    return result;
}

// An accessor is a plain function and is not told which member was asked for, so the parameter
// index is built into the function itself.
template <int Index>
RValue* GetParamMember(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    return SetEffectResult(result, RValue_Real(StructOf(self)->GetParam(Index)));
}

template <int Index>
RValue* SetParamMember(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    StructOf(self)->SetParam(Index, static_cast<float>(RValueToReal(args[0])));
    return result;
}

// Entry 0 is null because bypass converts to and from a bool separately. Rows 1 to 4 are covered,
// so an effect with more than five rows needs more entries here.
constexpr CompiledFn kParamGetters[] = {nullptr, GetParamMember<1>, GetParamMember<2>, GetParamMember<3>, GetParamMember<4>};
constexpr CompiledFn kParamSetters[] = {nullptr, SetParamMember<1>, SetParamMember<2>, SetParamMember<3>, SetParamMember<4>};

// "type", "bypass", then the parameters from row 1 on.
std::vector<NativeAccessorEntry> MembersOf(const EffectType& kind)
{
    std::vector<NativeAccessorEntry> members = {{"type", GetType, nullptr}, {"bypass", GetEffectBypass, SetEffectBypass}};
    for (size_t i = 1; i < kind.rows.size(); ++i) {
        members.push_back({kind.rows[i].name, kParamGetters[i], kParamSetters[i]});
    }
    return members;
}

float AudioEffectStruct_ReadOption(KWObjectBase* options, const char* name, float defaultValue)
{
    // No options object, no such member and an unset member all give the row's default. Other
    // kinds than a plain number go through the general conversion.
    const RValue* value = options ? options->FindMemberByName(name) : nullptr;
    if (!value || value->kind == ValueKind_Unset) {
        return defaultValue;
    }
    return static_cast<float>(RValueKind(value) == ValueKind_Number ? value->real : RValueToReal(value));
}

}  // namespace

// The type indexes the tables unchecked; AudioEffectStruct_Create tests its range first.
AudioEffectStruct::AudioEffectStruct(int32_t effectType, KWObjectBase* options) : type(effectType)
{
    objectKind = ObjectKind_AudioEffect;
    GcRegisterObject(this);
    const EffectType& kind = kTypes[type];
    const std::vector<NativeAccessorEntry> members = MembersOf(kind);
    InitNativeClass(&prototypes[type], kind.className, kind.prototypeName, members.data(), static_cast<int32_t>(members.size()));
    // Sized before the loop, because SetParam writes into it. No instances exist yet, so the loop
    // just stores limited values: a low-pass effect made without options starts with a cutoff of
    // 500 and a q of 1.5, subject to the limits.
    params.resize(kind.rows.size());
    for (size_t i = 0; i < kind.rows.size(); ++i) {
        SetParam(static_cast<int>(i), AudioEffectStruct_ReadOption(options, kind.rows[i].name, kind.rows[i].defaultValue));
    }
}

AudioEffectStruct::~AudioEffectStruct()
{
    // Once no slot holds its instances the device thread cannot reach them.
    if (!dsps.empty() && AudioBusManager::Exists()) {
        AudioBusManager::DetachEffectStruct(this);
    }
    for (AudioEffect* dsp : dsps) {
        delete dsp;
    }
}

void AudioEffectStruct::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void AudioEffectStruct::FreeOnThread(bool keepMap, DeferralList* list)
{
    // Unlike Free, this skips PrepareFree and passes the deferral list on to FreeMembers. Both end
    // by deleting the object, so the caller must not touch it afterwards.
    FreeMembers(keepMap, list);
    delete this;
}

void AudioEffectStruct::SetParam(int index, float value)
{
    value = EffectParam_Limit(kTypes[type].rows[static_cast<size_t>(index)], value);
    // A cutoff gets a second limit that depends on the device's sample rate, 48000 when there is
    // no device. The type is tested too because index 1 means other things elsewhere, such as a
    // tremolo's rate.
    if (IsFilter(type) && index == 1) {
        value = EffectCutoff_Limit(value, static_cast<float>(Audio_GetSampleRate()));
    }
    // The limited value is what is stored, so a script may read back something other than it
    // wrote.
    params[static_cast<size_t>(index)] = value;
    for (AudioEffect* dsp : dsps) {
        dsp->SetParam(index, value);
    }
}

AudioEffect* AudioEffectStruct::CreateDsp()
{
    // The instance starts from the current values, and listing it lets later SetParam calls reach
    // it. An effect in two slots has two instances, and one change of "mix" goes to both.
    AudioEffect* dsp = AudioEffect_Create(type, params.data());
    if (dsp) {
        dsps.push_back(dsp);
    }
    return dsp;
}

void AudioEffectStruct::DestroyDsp(AudioEffect* dsp)
{
    // An instance not made by this object is left alone.
    auto found = std::find(dsps.begin(), dsps.end(), dsp);
    if (found != dsps.end()) {
        delete *found;
        dsps.erase(found);
    }
}

AudioEffectStruct* AudioEffectStruct_Create(int32_t type, KWObjectBase* options)
{
    return type >= 0 && type < kEffectTypeCount ? new AudioEffectStruct(type, options) : nullptr;
}

AudioEffect* AudioEffect_Create(int32_t type, const float* params)
{
    switch (type) {
    case 0: return new BitcrusherEffect(params);
    // The delay needs the output's channel count as well as its rate. Both are read when the
    // instance is made.
    case 1: return new DelayEffect(params, Audio_GetOutputChannels(), Audio_GetSampleRate());
    case 2: return new GainEffect(params);
    case 3: return new HPF2Effect(params, Audio_GetSampleRate());
    case 4: return new LPF2Effect(params, Audio_GetSampleRate());
    case 5: return new Reverb1Effect(params);
    case 6: return new TremoloEffect(params, Audio_GetSampleRate());
    default: return nullptr;
    }
}

void AudioBus_SetEffectSlot(AudioBus* bus, int index, AudioEffectStruct* effect)
{
    if (index < 0 || index >= kBusSlots) {
        return;
    }
    // Held for the whole swap: once the old instance is deleted, the slot points at freed memory
    // until its fields are set again.
    AudioBusManager::Lock();
    AudioBusSlot& slot = bus->slots[index];
    // The effect object owns the instance, so it does the deleting and drops it from its list.
    if (slot.effect && slot.dsp) {
        StructOf(slot.effect)->DestroyDsp(slot.dsp);
    }
    slot.dsp = nullptr;
    // A null effect just empties the slot.
    slot.effect = effect;
    if (effect) {
        // Tells the garbage collector that the bus now refers to the effect.
        GcWriteBarrier(bus, effect);
        slot.dsp = effect->CreateDsp();
    }
    AudioBusManager::Unlock();
}
