/*
 * Lets scripts read and change an audio bus and turns buses into script values and back. The
 * accessors in the member table receive the bus as self: a getter replaces what the result slot
 * held, while a setter changes the bus and hands the slot back untouched. Only the effects
 * accessors look at the index, which is the getter's first argument but the setter's second, after
 * the value. A refused index or value raises a script error and leaves the slots as they were.
 */
#include "audio/engine/audio_bus.h"

#include "audio/engine/effect_struct.h"
#include "audio/layer/audio_bus.h"
#include "core/gc/garbage_collector.h"
#include "core/arrays/array_value.h"
#include "core/errors/script_error.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"

#include <climits>
#include <iterator>

using namespace zorove_al;

namespace {

// The index a plain member access carries.
constexpr int64_t kNoIndex = INT32_MIN;

KWObjectBase* busPrototype = nullptr;

// The cast is unchecked, so self must be a bus; that holds as long as these accessors are
// registered for buses alone.
AudioBus* BusOf(KWObjectBase* self)
{
    return static_cast<AudioBus*>(self);
}

// The old value is freed first, because the plain assignment below would otherwise drop it without
// releasing it.
RValue* SetResult(RValue* result, RValue value)
{
    RValueFree(result);
    *result = value;
    return result;
}

RValue* GetBypass(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    return SetResult(result, RValue{.real = BusOf(self)->bypass.load() ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool});
}

RValue* SetBypass(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    // The flag is atomic; relaxed order makes this store whole but orders no other writes around
    // it.
    BusOf(self)->bypass.store(RValueToBool(args[0]), std::memory_order_relaxed);
    return result;
}

RValue* GetGain(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    return SetResult(result, RValue_Real(BusOf(self)->gainStage.GetGain()));
}

RValue* SetGain(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    BusOf(self)->gainStage.SetGain(static_cast<float>(RValueToReal(args[0])));
    return result;
}

// Indices compare as unsigned, so a negative one is past the slots too.
bool InvalidSlot(int64_t index)
{
    // The no-index value passes as valid, so callers must test for it before using the index on a
    // slot. An index of -1 becomes 4294967295 and is refused.
    if (index == kNoIndex || static_cast<uint32_t>(index) < static_cast<uint32_t>(kBusSlots)) {
        return false;
    }
    ScriptError("Invalid index %d for array of size %d.", static_cast<int32_t>(index), kBusSlots);
    return true;
}

RValue SlotValue(const AudioBus& bus, int64_t slot)
{
    KWObjectBase* effect = bus.slots[slot].effect;
    return effect ? RValue{.object = effect, .flags = 0, .kind = ValueKind_Object} : RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
}

RValue* GetEffects(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    const int64_t index = args[0]->i64;
    if (InvalidSlot(index)) {
        return result;
    }
    AudioBus& bus = *BusOf(self);
    if (index != kNoIndex) {
        return SetResult(result, SlotValue(bus, index));
    }
    // A fresh array each time, so changing it changes no slot.
    Array_MakeEmpty(result);
    for (int32_t slot = 0; slot < kBusSlots; ++slot) {
        RValue* element = Array_WritableElement(result, slot);
        RValueFree(element);
        *element = SlotValue(bus, slot);
        // Tells the collector that the array now refers to this effect; the effect is null for an
        // empty slot.
        GcWriteBarrier(result->array, bus.slots[slot].effect);
    }
    return result;
}

RValue* SetEffects(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    const int64_t index = args[1]->i64;
    if (index == kNoIndex) {
        ScriptError("Cannot overwrite AudioBus.effects - access elements by index.");
        return result;
    }
    if (InvalidSlot(index)) {
        return result;
    }
    const RValue* value = args[0];
    // Undefined empties the slot. The object kind is tested before the cast below, since a
    // static_cast checks nothing itself.
    if (RValueKind(value) == ValueKind_Undefined) {
        AudioBus_SetEffectSlot(BusOf(self), static_cast<int>(index), nullptr);
    } else if (RValueKind(value) == ValueKind_Object && value->object && value->object->objectKind == ObjectKind_AudioEffect) {
        AudioBus_SetEffectSlot(BusOf(self), static_cast<int>(index), static_cast<AudioEffectStruct*>(value->object));
    } else {
        ScriptError("Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    }
    return result;
}

const NativeAccessorEntry kMembers[] = {
    {"bypass", GetBypass, SetBypass},
    {"gain", GetGain, SetGain},
    {"effects", GetEffects, SetEffects},
};

}  // namespace

namespace zorove_al {

void AudioBus_InitScriptClass(AudioBus* bus)
{
    // Every bus passes the same prototype pointer and member table, so a new entry in the table
    // reaches them all.
    bus->InitNativeClass(&busPrototype, "AudioBus", "AudioBusPrototype", kMembers, static_cast<int32_t>(std::size(kMembers)));
}

}  // namespace zorove_al

RValue AudioBus_Value(AudioBus* bus)
{
    return bus ? RValue{.object = bus, .flags = 0, .kind = ValueKind_Object} : RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
}

AudioBus* AudioBus_FromValue(const RValue* value)
{
    if (RValueKind(value) != ValueKind_Object || !value->object || value->object->objectKind != ObjectKind_AudioBus) {
        return nullptr;
    }
    auto* bus = static_cast<AudioBus*>(value->object);
    // The kind shows only that the object was made as a bus; the manager decides whether it still
    // counts as one.
    return AudioBusManager::Contains(bus) ? bus : nullptr;
}
