// audio_play_sound, _on, _at and _ext: the request is built from the arguments and played.
#include "audio/builtins/audio_builtins.h"

#include "audio/engine/voice.h"
#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "core/values/value_copy.h"

namespace {

constexpr int kOptionalArguments = 4;

bool Defined(const RValue* args, int i)
{
    return RValueKind(&args[i]) != ValueKind_Undefined;
}

// Gain, offset, pitch and listener mask follow the required arguments, but are read only when
// one to four of them are given; a fifth makes the call ignore them all.
void ReadOptional(AudioPlayParams& params, int argc, const RValue* args, int minimum)
{
    const int given = argc - minimum;
    if (given < 1 || given > kOptionalArguments) {
        return;
    }
    if (Defined(args, minimum)) params.gain = static_cast<float>(ArgReal(args, minimum));
    if (given > 1 && Defined(args, minimum + 1)) params.offset = static_cast<float>(ArgReal(args, minimum + 1));
    if (given > 2 && Defined(args, minimum + 2)) params.pitch = static_cast<float>(ArgReal(args, minimum + 2));
    if (given > 3 && Defined(args, minimum + 3)) params.listenerMask = static_cast<int32_t>(ArgUInt32(args, minimum + 3));
}

bool Enough(int argc, int minimum, const char* name)
{
    if (argc >= minimum) {
        return true;
    }
    ScriptError("%s requires at least %d arguments", name, minimum);
    return false;
}

}  // namespace

void F_AudioPlaySound(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (!Enough(argc, 3, "audio_play_sound")) {
        return;
    }
    AudioPlayParams params;
    params.InitPlain(ArgInt32(args, 0), ArgReal(args, 1), ArgBool(args, 2));
    ReadOptional(params, argc, args, 3);
    RValueSetReal(&result, Audio_PlaySound(params));
}

void F_AudioPlaySoundOn(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (!Enough(argc, 4, "audio_play_sound_on")) {
        return;
    }
    AudioPlayParams params;
    params.InitOnEmitter(ArgInt32(args, 0), ArgInt32(args, 1), ArgBool(args, 2), ArgReal(args, 3));
    ReadOptional(params, argc, args, 4);
    RValueSetReal(&result, Audio_PlaySound(params));
}

void F_AudioPlaySoundAt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (!Enough(argc, 9, "audio_play_sound_at")) {
        return;
    }
    const AudioPosition position{
        static_cast<float>(ArgReal(args, 1)), static_cast<float>(ArgReal(args, 2)), static_cast<float>(ArgReal(args, 3)),
        static_cast<float>(ArgReal(args, 4)), static_cast<float>(ArgReal(args, 5)), static_cast<float>(ArgReal(args, 6)),
    };
    AudioPlayParams params;
    params.InitAtPosition(ArgInt32(args, 0), ArgBool(args, 7), ArgReal(args, 8), position);
    ReadOptional(params, argc, args, 9);
    RValueSetReal(&result, Audio_PlaySound(params));
}

void F_AudioPlaySoundExt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Another kind of argument is no option struct: the request then names no sound.
    KWObjectBase* options = RValueKind(&args[0]) == ValueKind_Object ? args[0].object : nullptr;
    AudioPlayParams params;
    params.FromStruct(options);
    RValueSetReal(&result, Audio_PlaySound(params));
}
