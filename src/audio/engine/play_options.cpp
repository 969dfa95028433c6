// The option struct of audio_play_sound_ext made into a play request.
#include "audio/engine/emitter.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "core/objects/kw_object_base.h"

#include <optional>

namespace {

// A member's value when it is a number, a 32-bit integer or a bool (0 or 1).
std::optional<double> NumberMember(KWObjectBase* object, const char* key)
{
    const RValue* value = object->FindMemberByName(key);
    if (!value) {
        return std::nullopt;
    }
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool:
        return value->real;
    case ValueKind_Int32:
        return value->i32;
    default:
        return std::nullopt;
    }
}

KWObjectBase* StructMember(KWObjectBase* object, const char* key)
{
    const RValue* value = object->FindMemberByName(key);
    return value && RValueKind(value) == ValueKind_Object ? value->object : nullptr;
}

void Read(KWObjectBase* object, const char* key, float& field)
{
    if (std::optional<double> number = NumberMember(object, key)) {
        field = static_cast<float>(*number);
    }
}

// As the builtins' integer arguments: the low 32 bits of the 64-bit truncation. A value that has
// no 64-bit truncation (not finite, or too large) keeps the default rather than converting
// undefinedly.
void Read(KWObjectBase* object, const char* key, int32_t& field)
{
    std::optional<double> number = NumberMember(object, key);
    if (number && *number > -9223372036854775808.0 && *number < 9223372036854775808.0) {
        field = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(*number)));
    }
}

}  // namespace

void AudioPlayParams::FromStruct(KWObjectBase* options)
{
    *this = AudioPlayParams{};
    soundId = -1;
    if (options) {
        Read(options, "sound", soundId);
        Read(options, "emitter", emitterIndex);
        KWObjectBase* position = emitterIndex == -1 ? StructMember(options, "position") : nullptr;
        if (position) {
            kind = 1;
            Read(position, "x", x);
            Read(position, "y", y);
            Read(position, "z", z);
            Read(position, "falloff_ref", falloffRef);
            Read(position, "falloff_max", falloffMax);
            Read(position, "falloff_factor", falloffFactor);
        }
        Read(options, "priority", priority);
        if (std::optional<double> loops = NumberMember(options, "loop")) {
            loop = *loops != 0.0;
        }
        Read(options, "gain", gain);
        Read(options, "offset", offset);
        Read(options, "pitch", pitch);
        Read(options, "listener_mask", listenerMask);
    }
    sound = Audio_GetSound(soundId);
    if (emitterIndex != -1) {
        kind = 2;
        emitter = Audio_GetEmitterSlot(emitterIndex);
    }
}
