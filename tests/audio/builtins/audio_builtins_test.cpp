// The sound module's builtins: the registration list, the argument rules of the play builtins,
// the option struct of audio_play_sound_ext and the "-noaudio" rules.
#include "audio/builtins/audio_builtins.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/objects/struct_value.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/function_lookup.h"

#include "audio/engine/silent_sound_context.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace zorove_al;

namespace {

// Serves both as the starting result of a call and as an argument that a script passes as
// undefined.
constexpr RValue kUndefined{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};

RValue Real(double number) { return RValue_Real(number); }

// A context with 8 sources and one ten-second sound, 0, at gain 1.
class AudioBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        // The builtin table outlives a single test, so the module is registered only if no earlier
        // test in this process has done it.
        if (Builtin_FindIndex("audio_play_sound") < 0) Audio_RegisterBuiltins();
        audio_.Open(80000, 1.0f, "snd_ten");
    }
    void TearDown() override
    {
        // The listener mask and Startup are globals that outlive the fixture. Resetting them keeps
        // a test that sets mask 2 or turns audio off from changing the tests after it.
        Audio_SetListenerMask(1);
        audio_.Close();
        Startup = StartupSettings{};
    }

    // Calls the builtin as compiled code does; the result starts undefined.
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        const char* entryName;
        BuiltinFn function;
        int32_t count;
        Function_GetEntry(Builtin_FindIndex(name), &entryName, &function, &count);
        RValue result = kUndefined;
        // Set only for the length of the call, as the name of the builtin now running, and cleared
        // again so that no later code sees a stale name.
        CurrentBuiltinName = name;
        function(result, nullptr, nullptr, int(args.size()), args.data());
        CurrentBuiltinName = nullptr;
        return result;
    }

    SilentSoundContext audio_;
};

// Walks the table by index from the module's first entry, so a builtin that is missing, added or
// moved shifts all those after it and the test fails from that point on. The counts are part of
// the check; -1 marks a builtin that takes a varying number of arguments.
TEST(AudioModule, RegistersItsBuiltinsInTheModuleOrderWithTheirCounts)
{
    // This test does not use the fixture, so it has to register the module itself when it runs
    // first or alone.
    if (Builtin_FindIndex("audio_play_sound") < 0) Audio_RegisterBuiltins();
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"MCI_command", 1}, {"audio_listener_position", 3}, {"audio_listener_velocity", 3},
        {"audio_listener_orientation", 6}, {"audio_emitter_position", 4}, {"audio_emitter_velocity", 4},
        {"audio_system", 0}, {"audio_emitter_create", 0}, {"audio_emitter_free", 1}, {"audio_play_sound", -1},
        {"audio_play_sound_on", -1}, {"audio_play_sound_at", -1}, {"audio_play_sound_ext", 1},
        {"audio_falloff_set_model", 1}, {"audio_stop_sound", 1}, {"audio_pause_sound", 1}, {"audio_resume_sound", 1},
        {"audio_pause_all", 0}, {"audio_resume_all", 0}, {"audio_is_playing", 1}, {"audio_is_paused", 1},
        {"audio_exists", 1}, {"audio_system_is_available", 0}, {"audio_sound_is_playable", 1},
        {"audio_master_gain", 1}, {"audio_emitter_exists", 1}, {"audio_get_type", 1}, {"audio_emitter_gain", 2},
        {"audio_emitter_pitch", 2}, {"audio_emitter_falloff", 4}, {"audio_channel_num", 1}, {"audio_play_music", 2},
        {"audio_stop_music", 0}, {"audio_pause_music", 0}, {"audio_resume_music", 0}, {"audio_music_is_playing", 0},
        {"audio_music_gain", 2}, {"audio_sound_gain", 3}, {"audio_sound_pitch", 2}, {"audio_stop_all", 0},
        {"audio_sound_length", 1}, {"audio_emitter_get_gain", 1}, {"audio_emitter_get_pitch", 1},
        {"audio_emitter_get_x", 1}, {"audio_emitter_get_y", 1}, {"audio_emitter_get_z", 1},
        {"audio_emitter_get_vx", 1}, {"audio_emitter_get_vy", 1}, {"audio_emitter_get_vz", 1},
        {"audio_listener_set_position", 4}, {"audio_listener_set_velocity", 4},
        {"audio_listener_set_orientation", 7}, {"audio_listener_get_data", 1}, {"audio_set_master_gain", 2},
        {"audio_get_master_gain", 1}, {"audio_sound_get_gain", 1}, {"audio_sound_get_pitch", 1},
        {"audio_get_name", 1}, {"audio_sound_set_track_position", 2}, {"audio_sound_get_track_position", 1},
        {"audio_group_load", 1}, {"audio_group_unload", 1}, {"audio_group_is_loaded", 1},
        {"audio_group_load_progress", 1}, {"audio_group_name", 1}, {"audio_group_stop_all", 1},
        {"audio_group_set_gain", 3}, {"audio_group_get_gain", 1}, {"audio_create_buffer_sound", 6},
        {"audio_free_buffer_sound", 1}, {"audio_create_play_queue", 3}, {"audio_free_play_queue", 1},
        {"audio_queue_sound", 4}, {"audio_start_recording", 1}, {"audio_stop_recording", 1},
        {"audio_get_recorder_count", 0}, {"audio_get_recorder_info", 1}, {"audio_sound_get_listener_mask", 1},
        {"audio_sound_set_listener_mask", 2}, {"audio_emitter_get_listener_mask", 1},
        {"audio_emitter_set_listener_mask", 2}, {"audio_get_listener_mask", 0}, {"audio_set_listener_mask", 1},
        {"audio_get_listener_info", 1}, {"audio_get_listener_count", 0}, {"audio_create_sync_group", 1},
        {"audio_destroy_sync_group", 1}, {"audio_play_in_sync_group", 2}, {"audio_start_sync_group", 1},
        {"audio_pause_sync_group", 1}, {"audio_resume_sync_group", 1}, {"audio_stop_sync_group", 1},
        {"audio_sync_group_get_track_pos", 1}, {"audio_sync_group_debug", 1}, {"audio_sync_group_is_playing", 1},
        {"audio_sync_group_is_paused", 1}, {"audio_create_stream", 1}, {"audio_destroy_stream", 1},
        {"audio_bus_create", 0}, {"audio_effect_create", -1}, {"audio_emitter_bus", 2}, {"audio_emitter_get_bus", 1},
        {"audio_bus_get_emitters", 1}, {"audio_debug", 1},
    };
    // Guards the list above: a row dropped from it by mistake would otherwise just shorten the
    // loop and go unnoticed.
    ASSERT_EQ(expected.size(), 104u);
    // Other modules may have registered before this one, so the walk starts at the index found
    // rather than at 0.
    const int32_t first = Builtin_FindIndex("MCI_command");
    ASSERT_GE(first, 0);
    for (size_t i = 0; i < expected.size(); ++i) {
        const char* name;
        BuiltinFn function;
        int32_t count;
        Function_GetEntry(first + static_cast<int32_t>(i), &name, &function, &count);
        EXPECT_STREQ(name, expected[i].first) << i;
        EXPECT_EQ(count, expected[i].second) << expected[i].first;
    }
}

// audio_play_sound takes three arguments and then up to four optional ones, of which the first is
// the gain and the second the offset. Four arguments set the gain alone. Eight arguments make five
// optional ones, which is too many, so even the valid gain 0.5 is dropped and 1.0 stays. An
// undefined gain keeps its default while the offset after it is still read.
TEST_F(AudioBuiltins, OptionalPlayArgumentsAreReadOnlyForOneToFourOfThem)
{
    struct Row {
        const char* name;
        std::vector<RValue> args;
        float gain;
        float offset;
    };
    const Row rows[] = {
        {"one optional", {Real(0), Real(1), Real(0), Real(0.5)}, 0.5f, 0.0f},
        {"eight arguments ignore all four", {Real(0), Real(1), Real(0), Real(0.5), Real(2), Real(1), Real(1), Real(99)}, 1.0f, 0.0f},
        {"undefined keeps the default", {Real(0), Real(1), Real(0), kUndefined, Real(2)}, 1.0f, 2.0f},
    };
    for (const Row& row : rows) {
        const RValue id = Call("audio_play_sound", row.args);
        // The builtin returns the voice id as a real, so it is cast back to an int for the lookup.
        const CNoise* voice = Audio_FindVoice(static_cast<int>(id.real));
        ASSERT_NE(voice, nullptr) << row.name;
        EXPECT_FLOAT_EQ(voice->gain.Get(), row.gain) << row.name;
        // Starts at -1, a value no row expects, so a query that writes nothing cannot pass for an
        // offset of 0.
        float seconds = -1.0f;
        alGetSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, &seconds);
        EXPECT_FLOAT_EQ(seconds, row.offset) << row.name;
    }
    // Two arguments are fewer than the nine this builtin needs. The error is captured as text so
    // the test can check that it names the builtin and the count.
    const std::string errors = ErrorsOf([] {
        ErrorsShown shown;
        Call("audio_play_sound_at", {Real(0), Real(1)});
    });
    EXPECT_TRUE(Mentions(errors, "audio_play_sound_at requires at least 9 arguments")) << errors;
}

// Plays the same sound on the same emitter through two builtins to show where their listener masks
// differ. The option struct also holds a position, which must lose to the emitter, and values of
// several kinds, to show which of them count as numbers.
TEST_F(AudioBuiltins, TheExtOptionsTakeTheirOwnMaskAndAnEmitterBeatsAPosition)
{
    // Mask 2 differs from the option's default of 1, so the masks of the two voices tell which
    // source each builtin used.
    Audio_SetListenerMask(2);
    const int emitter = Audio_CreateEmitter();
    RValue position;
    Struct_Create(&position);
    // This position is there only to compete with the emitter; the check on the voice's emitter
    // shows which of the two won.
    Struct_AddReal(&position, "x", 500);
    RValue options;
    Struct_Create(&options);
    Struct_AddReal(&options, "sound", 0);
    Struct_AddReal(&options, "emitter", emitter);
    Struct_AddValue(&options, "position", &position);
    Struct_AddBool(&options, "loop", true);
    // A text is no number, so the gain must stay at 1.0 rather than become 0 or raise an error.
    Struct_AddText(&options, "gain", "loud");
    // An int32 is accepted where a real would be; the voice's pitch must come out as 2.0.
    Struct_AddInt32(&options, "pitch", 2);
    const CNoise* ext = Audio_FindVoice(static_cast<int>(Call("audio_play_sound_ext", {options}).real));
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->emitter, Audio_GetEmitter(emitter));
    EXPECT_EQ(ext->listenerMask, 1) << "the option's default, not the emitter's mask";
    EXPECT_TRUE(ext->loop);
    EXPECT_FLOAT_EQ(ext->gain.Get(), 1.0f) << "a text keeps the default";
    EXPECT_FLOAT_EQ(ext->pitch, 2.0f);
    // The contrast to the ext call: a voice started with audio_play_sound_on carries mask 2, where
    // the ext voice has 1.
    const CNoise* on = Audio_FindVoice(static_cast<int>(Call("audio_play_sound_on", {Real(emitter), Real(0), Real(0), Real(1)}).real));
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->listenerMask, 2);
    // Freed only after the last use, as the test made both structs and the builtins do not take
    // them over.
    RValueFree(&options);
    RValueFree(&position);
}

// Gives the options values that differ from one another, so an option stored in the wrong field
// shows up. Some are checked on the voice and the rest on its source, because the position and
// falloff end up in the source.
TEST_F(AudioBuiltins, EveryExtOptionReachesTheVoiceAndItsSource)
{
    RValue position;
    Struct_Create(&position);
    Struct_AddReal(&position, "x", 10);
    Struct_AddReal(&position, "y", 20);
    Struct_AddReal(&position, "z", 30);
    Struct_AddReal(&position, "falloff_ref", 5);
    Struct_AddReal(&position, "falloff_max", 50);
    Struct_AddReal(&position, "falloff_factor", 2);
    RValue options;
    Struct_Create(&options);
    Struct_AddReal(&options, "sound", 0);
    Struct_AddValue(&options, "position", &position);
    Struct_AddReal(&options, "priority", 7);
    // A real rather than a bool: 3 must count as true, as any number other than 0 does here.
    Struct_AddReal(&options, "loop", 3);
    Struct_AddReal(&options, "gain", 0.25);
    Struct_AddReal(&options, "offset", 1.5);
    Struct_AddReal(&options, "pitch", 0.5);
    Struct_AddReal(&options, "listener_mask", 5);
    const CNoise* voice = Audio_FindVoice(static_cast<int>(Call("audio_play_sound_ext", {options}).real));
    ASSERT_NE(voice, nullptr);
    EXPECT_FLOAT_EQ(voice->priority, 7.0f);
    EXPECT_TRUE(voice->loop) << "a number other than 0";
    EXPECT_FLOAT_EQ(voice->gain.Get(), 0.25f);
    EXPECT_FLOAT_EQ(voice->pitch, 0.5f);
    EXPECT_EQ(voice->listenerMask, 5);
    // Looks the source up in the context and reads its fields directly, which shows what the mixer
    // is given and not just what the voice remembers.
    const ALsource_struct& source = *AL_FindSource(audio_.context, Audio_VoiceSource(voice));
    EXPECT_FALSE(source.relative) << "a position makes the voice positional";
    EXPECT_FLOAT_EQ(source.position[2], 30.0f);
    EXPECT_FLOAT_EQ(source.referenceDistance, 5.0f);
    EXPECT_FLOAT_EQ(source.maxDistance, 50.0f);
    EXPECT_FLOAT_EQ(source.rolloffFactor, 2.0f);
    // Starts at 0, not at the expected 1.5, so a query that writes nothing fails the check.
    float seconds = 0.0f;
    alGetSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, &seconds);
    EXPECT_FLOAT_EQ(seconds, 1.5f);
    RValueFree(&options);
    RValueFree(&position);
    // A number in place of the struct must come back as -1, which is no voice id, without a crash.
    const RValue refused = Call("audio_play_sound_ext", {Real(3)});
    EXPECT_EQ(refused.real, -1.0) << "no option struct names no sound";
}

// The sound context stays open here, so the missing results come from the startup setting alone.
// Each call starts with an undefined result, so a builtin that does nothing leaves it undefined;
// those that do answer are checked for both kind and value or for their text.
TEST_F(AudioBuiltins, NoAudioLeavesResultsUndefinedExceptForTheFewThatAnswer)
{
    // The fixture's teardown resets Startup, so this does not reach other tests.
    Startup.audio = false;
    const RValue played = Call("audio_play_sound", {Real(0), Real(1), Real(0)});
    EXPECT_EQ(RValueKind(&played), ValueKind_Undefined);
    const RValue available = Call("audio_system_is_available", {});
    EXPECT_EQ(RValueKind(&available), ValueKind_Bool);
    // Availability is still reported as true with audio off; the answer does not depend on the
    // setting.
    EXPECT_EQ(available.real, 1.0);
    // Sound 0 exists and was playable a moment ago, so the 0 is due to the setting.
    EXPECT_EQ(Call("audio_sound_is_playable", {Real(0)}).real, 0.0);
    // The reply is a string value even though nothing runs, so it has to be freed like any other.
    RValue reply = Call("MCI_command", {Real(0)});
    EXPECT_STREQ(RValueStringText(&reply), "") << "a command runs nothing";
    RValueFree(&reply);
}

// The captured output is compared whole, so the builtins must print exactly one line each, in call
// order, and nothing else. The second half checks audio_get_name for a sound that exists and for
// one that does not.
TEST_F(AudioBuiltins, TheMusicBuiltinsOnlySayTheyAreDeprecated)
{
    testing::internal::CaptureStdout();
    const RValue playing = Call("audio_music_is_playing", {});
    Call("audio_play_music", {Real(0), Real(1)});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "audio_music_is_playing :: deprecated function\naudio_play_music :: deprecated function\n");
    EXPECT_EQ(playing.real, 0.0);
    // The name comes back as a string that this test owns. It is freed before the variable is used
    // again, as assigning over it would not release it.
    RValue name = Call("audio_get_name", {Real(0)});
    EXPECT_STREQ(RValueStringText(&name), "snd_ten");
    RValueFree(&name);
    // No buffer sound was created, so the first index of that range names nothing and gives the
    // placeholder text.
    name = Call("audio_get_name", {Real(kBufferSoundBase)});
    EXPECT_STREQ(RValueStringText(&name), "<undefined>");
    RValueFree(&name);
}

}  // namespace

// A value that is not a bus gives an empty array; its kind is checked before it is taken as a bus,
// so a struct is never read as one.
TEST_F(AudioBuiltins, BusEmittersOfAValueThatIsNoBusAreNone)
{
    // Set outright so that the builtin does its work here instead of leaving the result undefined.
    Startup.audio = true;
    RValue plain;
    Struct_Create(&plain);
    // The struct has a member with the very name a bus uses for its emitters, so a check by member
    // name alone would be fooled.
    Struct_AddReal(&plain, "emitters", 3);
    // A struct, a number and undefined must all be turned down. The list holds plain copies of the
    // values, so the struct is freed once, after the loop.
    for (const RValue& value : {plain, Real(1), kUndefined}) {
        RValue result = Call("audio_bus_get_emitters", {value});
        // An assertion rather than an expectation, because the next line reads through the array
        // pointer.
        ASSERT_EQ(RValueKind(&result), ValueKind_Array);
        EXPECT_EQ(result.array->length, 0);
        RValueFree(&result);
    }
    RValueFree(&plain);
}
