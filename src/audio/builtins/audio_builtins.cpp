// The sound module's registration and the builtins that only forward to one engine operation.
#include "audio/builtins/audio_builtins.h"

#include "audio/engine/audio_bus.h"
#include "audio/engine/audio_chunks.h"
#include "audio/engine/audio_group.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/audio_listener.h"
#include "audio/engine/effect_struct.h"
#include "audio/engine/emitter.h"
#include "audio/engine/recording.h"
#include "audio/engine/runtime_sounds.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/engine/voice_parameters.h"
#include "audio/layer/audio_bus.h"
#include "audio/streaming/ogg_audio.h"
#include "core/arrays/array_value.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

namespace {

// Puts a string into a result slot. The old content is released first, so a reference still held
// there is not lost when the slot is overwritten.
void SetText(RValue& result, const char* text)
{
    RValueFree(&result);
    RValueInitString(&result, text);
}

// Script numbers are narrowed to float for the engine, so large coordinates lose precision:
// 16777217 arrives as 16777216.
float Float(const RValue* args, int i)
{
    return static_cast<float>(ArgReal(args, i));
}

// Every builtin but four returns at once under "-noaudio".
template <BuiltinFn Function>
void WhileAudio(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    // The setting is read at each call and not at registration, so the names stay callable without
    // audio. The result is then left as the caller passed it, which for CallB is undefined.
    if (Startup.audio) {
        Function(result, self, other, argc, args);
    }
}

// Adapters from the builtin calling convention to engine operations of an integer id.
template <auto Operation>
void F_IdAction(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Whatever the operation returns is dropped and the result slot is not touched. Use F_IdQuery
    // when scripts need the answer.
    Operation(ArgInt32(args, 0));
}

// The cast lets operations that return a truth value, an integer or a float share one adapter;
// true becomes 1. An operation returning void does not compile here and belongs in F_IdAction or
// F_GroupCommand.
template <auto Operation>
void F_IdQuery(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, static_cast<double>(Operation(ArgInt32(args, 0))));
}

// Fits only operations that take no parameters at all. Default arguments are not applied through a
// function pointer, so an operation with a parameter needs a wrapper of its own, as F_StopAll is
// for Audio_StopAll.
template <auto Operation>
void F_Action(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Operation();
}

// Not limited to plain reads: audio_emitter_create goes through here as well, so an operation
// behind it may change engine state and return the new id.
template <auto Operation>
void F_Query(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueSetReal(&result, static_cast<double>(Operation()));
}

// The text is a template argument, so each message gets a function of its own that fits the table.
// A string literal cannot be such an argument, which is why the messages are named arrays.
template <const char* Line>
void F_Deprecated(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Printed through "%s", so a percent sign in a message would come out as text and not be read
    // as a format.
    DebugConsolePrintf("%s", Line);
}

// These must stay arrays at namespace scope, since F_Deprecated takes their addresses as template
// arguments. Each ends in its own line feed because the print adds none.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";

// Unlike the other deprecated music calls, this one is a question, so it also answers 0. A script
// that tests it gets a number meaning "not playing".
void F_MusicIsPlaying(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    F_Deprecated<kMusicIsPlaying>(result, self, other, argc, args);
    RValueSetReal(&result, 0);
}

// The media control interface has no counterpart here; scripts' command texts run nothing.
void F_MciCommand(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // The command argument is never read. The result is still a string, so a script that joins or
    // prints the answer gets the kind of value it expects.
    SetText(result, "");
}

// The older listener builtins have no listener argument and always mean listener 0, so their
// numbers start at argument 0. The "set" forms further down take the listener first, which moves
// every number up by one.
void F_ListenerPosition(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetListenerPosition(0, Float(args, 0), Float(args, 1), Float(args, 2));
}

void F_ListenerVelocity(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetListenerVelocity(0, Float(args, 0), Float(args, 1), Float(args, 2));
}

// The six floats go over in the order the script gave them, with no check or normalising here.
void F_ListenerOrientation(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetListenerOrientation(0, Float(args, 0), Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4), Float(args, 5));
}

void F_ListenerSetPosition(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetListenerPosition(ArgInt32(args, 0), Float(args, 1), Float(args, 2), Float(args, 3));
}

void F_ListenerSetVelocity(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetListenerVelocity(ArgInt32(args, 0), Float(args, 1), Float(args, 2), Float(args, 3));
}

// With the listener in argument 0, the six orientation numbers sit at 1 to 6, which is why the
// table registers this one with 7 arguments and F_ListenerOrientation with 6.
void F_ListenerSetOrientation(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetListenerOrientation(ArgInt32(args, 0), Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4), Float(args, 5),
                                 Float(args, 6));
}

// From here on argument 0 is an emitter id. It is passed on as it comes; these wrappers do not
// test whether the emitter exists.
void F_EmitterPosition(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetEmitterPosition(ArgInt32(args, 0), Float(args, 1), Float(args, 2), Float(args, 3));
}

void F_EmitterVelocity(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetEmitterVelocity(ArgInt32(args, 0), Float(args, 1), Float(args, 2), Float(args, 3));
}

// The three falloff numbers keep the script's order and are not compared with each other here.
void F_EmitterFalloff(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetEmitterFalloff(ArgInt32(args, 0), Float(args, 1), Float(args, 2), Float(args, 3));
}

void F_EmitterGain(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetEmitterGain(ArgInt32(args, 0), Float(args, 1));
}

void F_EmitterPitch(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetEmitterPitch(ArgInt32(args, 0), Float(args, 1));
}

// Read fetches the whole vector and one axis is returned, so a script asking for x, y and z reads
// the vector three times. Axis must be 0, 1 or 2.
template <void (*Read)(int, float[3]), int Axis>
void F_EmitterVector(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Starts uninitialised, so any function used as Read has to fill it before the chosen axis is
    // taken.
    float vector[3];
    Read(ArgInt32(args, 0), vector);
    RValueSetReal(&result, vector[Axis]);
}

void F_EmitterSetListenerMask(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetEmitterListenerMask(ArgInt32(args, 0), ArgInt32(args, 1));
}

// Answers true without asking the engine, and is registered without the audio gate, so it says
// true under "-noaudio" too. The audio_system builtin is the one that asks the engine.
void F_SystemIsAvailable(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueFree(&result);
    // A truth value and not a real, so the slot is written whole; that is why its old content is
    // released by hand just above.
    result = RValue{.real = 1.0, .flags = 0, .kind = ValueKind_Bool};
}

// The form without a listener argument sets the gain of listener 0; F_SetMasterGain lets the
// script choose the listener.
void F_MasterGain(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetMasterGain(0, Float(args, 0));
}

void F_SetMasterGain(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetMasterGain(ArgInt32(args, 0), Float(args, 1));
}

void F_StopAll(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Audio_StopAll takes a flag, which scripts cannot set: the builtin always passes false.
    Audio_StopAll(false);
}

// The gain is a float but the third argument is read as an integer, as in F_GroupSetGain; keep the
// two alike when changing either.
void F_SoundGain(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SoundGain(ArgInt32(args, 0), ArgFloat(args, 1), ArgInt32(args, 2));
}

void F_SoundPitch(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SoundPitch(ArgInt32(args, 0), ArgFloat(args, 1));
}

void F_SetTrackPosition(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetTrackPosition(ArgInt32(args, 0), ArgFloat(args, 1));
}

void F_GetName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetText(result, Audio_GetName(ArgInt32(args, 0)));
}

void F_GroupName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* name = AudioGroup_GetName(ArgInt32(args, 0));
    // A null name, when the group has none to give, is replaced by a fixed text, so scripts always
    // get a string back.
    SetText(result, name ? name : "<undefined>");
}

void F_GroupSetGain(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetGroupGain(ArgInt32(args, 0), ArgFloat(args, 1), ArgInt32(args, 2));
}

void F_SetListenerMaskOfVoice(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Audio_SetVoiceListenerMask(ArgInt32(args, 0), ArgInt32(args, 1));
}

void F_Debug(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Any number above 0 switches debugging on; 0 and negative numbers switch it off. The builtin
    // answers 0 either way, not the new state.
    Audio_SetDebug(ArgInt32(args, 0) > 0);
    RValueSetReal(&result, 0);
}

// AudioBus_Value turns an engine bus into a script value, here and in F_EmitterGetBus.
// AudioBus_FromValue goes the other way where scripts hand a bus back.
void F_BusCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueFree(&result);
    result = AudioBus_Value(zorove_al::AudioBusManager::CreateBus());
}

// An unknown type makes no struct: the result is undefined.
void F_EffectCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Registered for any number of arguments, so nothing upstream guarantees args[0]. With no
    // arguments the result stays as it was passed in.
    if (argc < 1) {
        return;
    }
    // The second argument counts only if it is an object. A number or a string there is treated
    // like a missing one, and the effect is created with null options.
    KWObjectBase* options = argc > 1 && RValueKind(&args[1]) == ValueKind_Object ? args[1].object : nullptr;
    // The result slot is touched only once there is an effect to put in it, so a failed creation
    // leaves it alone.
    if (AudioEffectStruct* effect = AudioEffectStruct_Create(ArgInt32(args, 0), options)) {
        RValueFree(&result);
        result = RValue{.object = effect, .flags = 0, .kind = ValueKind_Object};
    }
}

void F_EmitterBus(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A value that is no bus becomes null, and that null is what the emitter is given.
    Audio_SetEmitterBus(ArgInt32(args, 0), AudioBus_FromValue(&args[1]));
}

void F_EmitterGetBus(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueFree(&result);
    result = AudioBus_Value(Audio_GetEmitterBus(ArgInt32(args, 0)));
}

// The argument is only compared with the emitters' buses: anything else gives an empty array.
void F_BusGetEmitters(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The kind is checked before the value is taken as a bus: any other value gives an empty array.
    const zorove_al::AudioBus* bus = AudioBus_FromValue(&args[0]);
    // Null means the argument was no bus, and the emitters are then not searched at all.
    const std::vector<int> indices = bus ? Audio_GetBusEmitters(bus) : std::vector<int>{};
    // Made an array before the loop, so a script can take the length of the answer even when no
    // emitter uses the bus.
    Array_MakeEmpty(&result);
    for (size_t i = 0; i < indices.size(); ++i) {
        // Asking for the element at i grows the array by one on each pass: emitters 4 and 9 give
        // [4, 9], in the order the engine listed them.
        RValue* element = Array_WritableElement(&result, static_cast<int32_t>(i));
        // The slot is overwritten whole on the next line, so anything it holds has to be released
        // first.
        RValueFree(element);
        *element = RValue_Real(indices[i]);
    }
}

void F_CreateBufferSound(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Audio_CreateBufferSound(ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3),
                                              ArgInt32(args, 4), ArgInt32(args, 5)));
}

void F_CreatePlayQueue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Audio_CreatePlayQueue(ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2)));
}

void F_QueueSound(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Audio_QueueSound(ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3)));
}

void F_CreateStream(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The one wrapper here that hands a script's text to the engine; the number returned is what
    // audio_destroy_stream takes.
    RValueSetReal(&result, Audio_CreateStream(ArgString(args, 0)));
}

void F_CreateSyncGroup(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The script's number becomes a flag: 1 gives true, while 0 and negative numbers give false.
    RValueSetReal(&result, Audio_CreateSyncGroup(ArgInt32(args, 0) > 0));
}

void F_PlayInSyncGroup(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, Audio_PlayInSyncGroup(ArgInt32(args, 0), ArgInt32(args, 1)));
}

// Like F_IdAction, but the script gets 0 back instead of an untouched result. The 0 is fixed and
// says nothing about whether the command worked.
template <auto Operation>
void F_GroupCommand(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Operation(ArgInt32(args, 0));
    RValueSetReal(&result, 0);
}

// 1 while the group is in the state (1 playing, 2 paused); 0 without audio.
template <int State>
void F_GroupIsIn(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Audio_Enabled comes first so that the group's state is not asked for while the engine is
    // off. The comparison binds before the choice: a group in state 2 gives 0 for
    // audio_sync_group_is_playing and 1 for audio_sync_group_is_paused.
    RValueSetReal(&result, Audio_Enabled() && COggAudio::SyncGroupState(ArgInt32(args, 0)) == State ? 1 : 0);
}

// One row of the table: the name scripts call, the function behind it and the number of arguments
// it is registered with.
struct Registration {
    const char* name;
    BuiltinFn function;
    // -1 stands for any number; the function must then check argc itself, as F_EffectCreate does.
    int32_t argumentCount;
};

// Count goes both to the argument wrapper and to the table, so the two cannot disagree. The audio
// test is the outermost layer: with audio off, neither the wrapper nor the builtin runs.
template <int Count, BuiltinFn Function>
constexpr Registration Sound(const char* name)
{
    return {name, WhileAudio<WithArguments<Count, Function>>, Count};
}

// There is no argument wrapper here, so the function sees the argc and args the caller passed and
// must not read beyond them.
template <BuiltinFn Function>
constexpr Registration AnyCount(const char* name)
{
    return {name, WhileAudio<Function>, -1};
}

// Rows written with bare braces skip the audio test; the others go through Sound or AnyCount. The
// choice shows: audio_exists and audio_sound_is_playable run the same query, but under "-noaudio"
// only the second still gives a number. A row's count must cover the highest argument index its
// function reads, so index 6 needs 7.
const Registration registrations[] = {
    {"MCI_command", WithArguments<1, F_MciCommand>, 1},
    Sound<3, F_ListenerPosition>("audio_listener_position"),
    Sound<3, F_ListenerVelocity>("audio_listener_velocity"),
    Sound<6, F_ListenerOrientation>("audio_listener_orientation"),
    Sound<4, F_EmitterPosition>("audio_emitter_position"),
    Sound<4, F_EmitterVelocity>("audio_emitter_velocity"),
    Sound<0, F_Query<Audio_IsAvailable>>("audio_system"),
    Sound<0, F_Query<Audio_CreateEmitter>>("audio_emitter_create"),
    Sound<1, F_IdAction<Audio_FreeEmitter>>("audio_emitter_free"),
    AnyCount<F_AudioPlaySound>("audio_play_sound"),
    AnyCount<F_AudioPlaySoundOn>("audio_play_sound_on"),
    AnyCount<F_AudioPlaySoundAt>("audio_play_sound_at"),
    Sound<1, F_AudioPlaySoundExt>("audio_play_sound_ext"),
    Sound<1, F_IdAction<Audio_SetFalloffModel>>("audio_falloff_set_model"),
    Sound<1, F_IdAction<Audio_StopSound>>("audio_stop_sound"),
    Sound<1, F_IdAction<Audio_PauseSound>>("audio_pause_sound"),
    Sound<1, F_IdAction<Audio_ResumeSound>>("audio_resume_sound"),
    Sound<0, F_Action<Audio_PauseAll>>("audio_pause_all"),
    Sound<0, F_Action<Audio_ResumeAll>>("audio_resume_all"),
    Sound<1, F_IdQuery<Audio_IsPlaying>>("audio_is_playing"),
    Sound<1, F_IdQuery<Audio_IsPaused>>("audio_is_paused"),
    Sound<1, F_IdQuery<Audio_Exists>>("audio_exists"),
    {"audio_system_is_available", F_SystemIsAvailable, 0},
    {"audio_sound_is_playable", WithArguments<1, F_IdQuery<Audio_Exists>>, 1},
    Sound<1, F_MasterGain>("audio_master_gain"),
    Sound<1, F_IdQuery<Audio_EmitterExists>>("audio_emitter_exists"),
    Sound<1, F_IdQuery<Audio_GetType>>("audio_get_type"),
    Sound<2, F_EmitterGain>("audio_emitter_gain"),
    Sound<2, F_EmitterPitch>("audio_emitter_pitch"),
    Sound<4, F_EmitterFalloff>("audio_emitter_falloff"),
    Sound<1, F_IdAction<Audio_SetChannelCount>>("audio_channel_num"),
    Sound<2, F_Deprecated<kPlayMusic>>("audio_play_music"),
    Sound<0, F_Deprecated<kStopMusic>>("audio_stop_music"),
    Sound<0, F_Deprecated<kPauseMusic>>("audio_pause_music"),
    Sound<0, F_Deprecated<kResumeMusic>>("audio_resume_music"),
    Sound<0, F_MusicIsPlaying>("audio_music_is_playing"),
    Sound<2, F_Deprecated<kMusicGain>>("audio_music_gain"),
    Sound<3, F_SoundGain>("audio_sound_gain"),
    Sound<2, F_SoundPitch>("audio_sound_pitch"),
    Sound<0, F_StopAll>("audio_stop_all"),
    Sound<1, F_IdQuery<Audio_GetSoundLength>>("audio_sound_length"),
    Sound<1, F_IdQuery<Audio_GetEmitterGain>>("audio_emitter_get_gain"),
    Sound<1, F_IdQuery<Audio_GetEmitterPitch>>("audio_emitter_get_pitch"),
    Sound<1, F_EmitterVector<Audio_GetEmitterPosition, 0>>("audio_emitter_get_x"),
    Sound<1, F_EmitterVector<Audio_GetEmitterPosition, 1>>("audio_emitter_get_y"),
    Sound<1, F_EmitterVector<Audio_GetEmitterPosition, 2>>("audio_emitter_get_z"),
    Sound<1, F_EmitterVector<Audio_GetEmitterVelocity, 0>>("audio_emitter_get_vx"),
    Sound<1, F_EmitterVector<Audio_GetEmitterVelocity, 1>>("audio_emitter_get_vy"),
    Sound<1, F_EmitterVector<Audio_GetEmitterVelocity, 2>>("audio_emitter_get_vz"),
    Sound<4, F_ListenerSetPosition>("audio_listener_set_position"),
    Sound<4, F_ListenerSetVelocity>("audio_listener_set_velocity"),
    Sound<7, F_ListenerSetOrientation>("audio_listener_set_orientation"),
    Sound<1, F_IdQuery<Audio_GetListenerData>>("audio_listener_get_data"),
    Sound<2, F_SetMasterGain>("audio_set_master_gain"),
    Sound<1, F_IdQuery<Audio_GetMasterGain>>("audio_get_master_gain"),
    Sound<1, F_IdQuery<Audio_GetSoundGain>>("audio_sound_get_gain"),
    Sound<1, F_IdQuery<Audio_GetSoundPitch>>("audio_sound_get_pitch"),
    Sound<1, F_GetName>("audio_get_name"),
    Sound<2, F_SetTrackPosition>("audio_sound_set_track_position"),
    Sound<1, F_IdQuery<Audio_GetTrackPos>>("audio_sound_get_track_position"),
    Sound<1, F_IdQuery<AudioGroup_StartLoad>>("audio_group_load"),
    Sound<1, F_IdQuery<AudioGroup_Unload>>("audio_group_unload"),
    Sound<1, F_IdQuery<AudioGroup_IsLoaded>>("audio_group_is_loaded"),
    Sound<1, F_IdQuery<AudioGroup_LoadProgress>>("audio_group_load_progress"),
    Sound<1, F_GroupName>("audio_group_name"),
    Sound<1, F_IdAction<Audio_StopGroup>>("audio_group_stop_all"),
    Sound<3, F_GroupSetGain>("audio_group_set_gain"),
    Sound<1, F_IdQuery<Audio_GetGroupGain>>("audio_group_get_gain"),
    Sound<6, F_CreateBufferSound>("audio_create_buffer_sound"),
    Sound<1, F_IdQuery<Audio_FreeBufferSound>>("audio_free_buffer_sound"),
    Sound<3, F_CreatePlayQueue>("audio_create_play_queue"),
    Sound<1, F_IdQuery<Audio_FreePlayQueue>>("audio_free_play_queue"),
    Sound<4, F_QueueSound>("audio_queue_sound"),
    Sound<1, F_IdQuery<Audio_StartRecording>>("audio_start_recording"),
    {"audio_stop_recording", WithArguments<1, F_IdQuery<Audio_StopRecording>>, 1},
    Sound<0, F_Query<Audio_EnumerateRecordingDevices>>("audio_get_recorder_count"),
    Sound<1, F_IdQuery<Audio_GetRecorderInfo>>("audio_get_recorder_info"),
    Sound<1, F_IdQuery<Audio_GetVoiceListenerMask>>("audio_sound_get_listener_mask"),
    Sound<2, F_SetListenerMaskOfVoice>("audio_sound_set_listener_mask"),
    Sound<1, F_IdQuery<Audio_GetEmitterListenerMask>>("audio_emitter_get_listener_mask"),
    Sound<2, F_EmitterSetListenerMask>("audio_emitter_set_listener_mask"),
    Sound<0, F_Query<Audio_GetListenerMask>>("audio_get_listener_mask"),
    Sound<1, F_IdAction<Audio_SetListenerMask>>("audio_set_listener_mask"),
    Sound<1, F_IdQuery<Audio_GetListenerInfo>>("audio_get_listener_info"),
    Sound<0, F_Query<Audio_GetListenerCount>>("audio_get_listener_count"),
    Sound<1, F_CreateSyncGroup>("audio_create_sync_group"),
    Sound<1, F_GroupCommand<COggAudio::DestroySyncGroup>>("audio_destroy_sync_group"),
    Sound<2, F_PlayInSyncGroup>("audio_play_in_sync_group"),
    Sound<1, F_GroupCommand<COggAudio::StartSyncGroup>>("audio_start_sync_group"),
    Sound<1, F_GroupCommand<COggAudio::PauseSyncGroup>>("audio_pause_sync_group"),
    Sound<1, F_GroupCommand<COggAudio::ResumeSyncGroup>>("audio_resume_sync_group"),
    Sound<1, F_GroupCommand<COggAudio::StopSyncGroup>>("audio_stop_sync_group"),
    Sound<1, F_IdQuery<COggAudio::SyncGroupTrackPosition>>("audio_sync_group_get_track_pos"),
    Sound<1, F_GroupCommand<Audio_SetSyncGroupDebug>>("audio_sync_group_debug"),
    Sound<1, F_GroupIsIn<1>>("audio_sync_group_is_playing"),
    Sound<1, F_GroupIsIn<2>>("audio_sync_group_is_paused"),
    Sound<1, F_CreateStream>("audio_create_stream"),
    Sound<1, F_IdQuery<Audio_DestroyStream>>("audio_destroy_stream"),
    Sound<0, F_BusCreate>("audio_bus_create"),
    AnyCount<F_EffectCreate>("audio_effect_create"),
    Sound<2, F_EmitterBus>("audio_emitter_bus"),
    Sound<1, F_EmitterGetBus>("audio_emitter_get_bus"),
    Sound<1, F_BusGetEmitters>("audio_bus_get_emitters"),
    Sound<1, F_Debug>("audio_debug"),
};

}  // namespace

// Hands the whole table to the runtime in one pass. It does not look at the audio setting: without
// audio the same names are registered, and the test inside each wrapper decides at call time.
void Audio_RegisterBuiltins()
{
    for (const Registration& registration : registrations) {
        Builtin_Register(registration.name, registration.function, registration.argumentCount);
    }
}
