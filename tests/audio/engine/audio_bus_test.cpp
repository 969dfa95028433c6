// Buses on known blocks: the gain stage's glide, bypass, routing emitters, the script members and
// a bus freed by the collector while its emitter plays.
#include "audio/engine/audio_bus.h"
#include "audio/engine/audio_frame.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/mixer.h"
#include "core/methods/property_accessor.h"

#include "constant_sound_mix.h"
#include "error_capture.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zorove_al;

namespace {

// Frames mixed per block. A block holds two samples per frame, so frame n starts at index 2 * n.
constexpr int kFrames = 1024;

// Both play helpers loop sound 0 at full gain, so its level stays constant and any change between
// blocks comes from the bus under test.
class AudioBuses : public ConstantSoundMix {
protected:
    int PlayOn(int emitter)
    {
        AudioPlayParams params;
        params.InitOnEmitter(emitter, 0, true, 1.0);
        return Audio_PlaySound(params);
    }
    int PlayPlain()
    {
        AudioPlayParams params;
        params.InitPlain(0, 1.0, true);
        return Audio_PlaySound(params);
    }
    std::vector<float> Block() { return MixBlock(kFrames); }
    // Reads a member through its script accessor, as a script would, not through the C++ field. An
    // index of INT32_MIN stands for no index, which leaves -1 free to be tested as a bad one. The
    // name must exist, since the lookup is not checked.
    static RValue Member(AudioBus* bus, const char* name, int32_t index)
    {
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        PropertyAccessor_Get(&result, bus->prototype->FindMemberByName(name)->object, bus, index);
        return result;
    }
    static void SetMember(AudioBus* bus, const char* name, RValue value, int32_t index = INT32_MIN)
    {
        PropertyAccessor_Set(bus->prototype->FindMemberByName(name)->object, bus, &value, index);
    }
};

// Each frame multiplies the gain by 0.9741598, beginning with the first frame after the change.
// Frame 0 is thus already at 0.974 of the level, and frame 189, the 190th, is at 0.9741598 to the
// power 190, about 0.007.
TEST_F(AudioBuses, TheMainGainGlidesToItsTargetWithoutAStep)
{
    PlayPlain();
    const float level = Block()[0];
    // Makes sure there is something to fade; with a silent block the checks below would pass for
    // nothing.
    ASSERT_GT(level, 0.1f);
    AudioBusManager::GetMainBus()->gainStage.SetGain(0.0f);
    const std::vector<float> out = Block();
    for (int n : {0, 1, 189, 500}) {
        EXPECT_NEAR(out[2 * n], level * std::pow(0.9741598f, static_cast<float>(n + 1)), 1e-4f) << n;
    }
    EXPECT_NEAR(out[2 * 189], 0.007f * level, 0.001f) << "about 0.007 of the level after 190 frames";
}

// Compares a voice on an emitter's bus with the level of a plain voice, first at full gain, then
// with the bus at gain 0, then with that gain bypassed.
TEST_F(AudioBuses, AnEmitterBusFeedsTheMainBusAndABypassedOneSkipsItsGain)
{
    PlayPlain();
    const float level = Block()[0];
    // Drops the plain voice by renewing the sources, so that only the emitter's voice is heard
    // from here on.
    Audio_FreeSources();
    Audio_CreateSources(8);
    AudioBus* bus = AudioBusManager::CreateBus();
    // Nothing else the collector knows of is sure to hold this bus, so it is rooted while the test
    // uses it and unrooted at the end.
    GcAddRoot(bus);
    const int emitter = Audio_CreateEmitter();
    Audio_SetEmitterBus(emitter, bus);
    Audio_SetEmitterBus(emitter, bus);
    EXPECT_EQ(bus->emitters.size(), 1u) << "routed twice, listed once";
    EXPECT_EQ(Audio_GetBusEmitters(bus), std::vector<int>{emitter});
    EXPECT_TRUE(Audio_GetBusEmitters(AudioBusManager::GetMainBus()).empty());
    const CNoise* voice = Audio_FindVoice(PlayOn(emitter));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(AL_FindSource(context_, Audio_VoiceSource(voice))->bus, bus);
    // The emitter stands on the listener here, so it sounds as a plain voice does.
    EXPECT_NEAR(Block()[100], level, 1e-4f);
    bus->gainStage.SetGain(0.0f);
    // Lets the glide run out: 3 blocks are 3072 frames, after which the gain is far below the 1e-6
    // allowed.
    for (int i = 0; i < 3; ++i) Block();
    EXPECT_NEAR(Block()[100], 0.0f, 1e-6f);
    // The gain is still 0, so the level can only return if the bypass skips the gain stage.
    bus->bypass.store(true);
    EXPECT_NEAR(Block()[100], level, 1e-4f) << "a bypassed bus passes its input on without its gain";
    GcRemoveRoot(bus);
}

// A negative gain is raised to 0, a huge one is taken as it is and NaN is ignored. Bad access to
// the effects raises an error instead.
TEST_F(AudioBuses, TheScriptMembersMendOrRefuseWhatTheyAreGiven)
{
    AudioBus* bus = AudioBusManager::CreateBus();
    SetMember(bus, "gain", RValue_Real(-1));
    EXPECT_EQ(Member(bus, "gain", INT32_MIN).real, 0.0);
    SetMember(bus, "gain", RValue_Real(1e30));
    // The huge gain set just before makes it plain that NaN left the old value alone rather than
    // resetting it.
    SetMember(bus, "gain", RValue_Real(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FLOAT_EQ(static_cast<float>(Member(bus, "gain", INT32_MIN).real), 1e30f) << "NaN keeps the gain";
    SetMember(bus, "bypass", RValue_Real(1));
    EXPECT_TRUE(bus->bypass.load());
    RValue effects = Member(bus, "effects", INT32_MIN);
    ASSERT_EQ(RValueKind(&effects), ValueKind_Array);
    EXPECT_EQ(effects.array->length, 8);
    RValueFree(&effects);
    struct Row {
        void (*act)(AudioBus*);
        const char* error;
    };
    // The index picks the error: without one the write would replace the whole array and is
    // refused as such, while with index 0 the element's kind is what gets refused. The lambdas
    // capture nothing, as they must convert to plain function pointers, so the bus is passed in.
    const Row rows[] = {
        {[](AudioBus* b) { Member(b, "effects", 8); }, "Invalid index 8 for array of size 8."},
        {[](AudioBus* b) { Member(b, "effects", -1); }, "Invalid index -1 for array of size 8."},
        {[](AudioBus* b) { SetMember(b, "effects", RValue_Real(1)); }, "Cannot overwrite AudioBus.effects - access elements by index."},
        {[](AudioBus* b) { SetMember(b, "effects", RValue_Real(1), 0); }, "Elements in AudioBus.effects must be either an AudioEffect struct or undefined."},
    };
    for (const Row& row : rows) {
        const std::string errors = ErrorsOf([&] {
            ErrorsShown shown;
            row.act(bus);
        });
        EXPECT_TRUE(Mentions(errors, row.error)) << errors;
    }
}

// Checks the hand-over in two steps: the sound must go on as soon as the bus is gone, and after
// the next tick the emitter and its source must both name the main bus.
TEST_F(AudioBuses, ABusTheCollectorFreesHandsItsPlayingEmitterToTheMainBus)
{
    GcSetThreadFrees(true);
    // Not rooted, unlike in the test above, so that a full collection frees it although an emitter
    // is routed to it.
    AudioBus* bus = AudioBusManager::CreateBus();
    const int emitter = Audio_CreateEmitter();
    Audio_SetEmitterBus(emitter, bus);
    const CNoise* voice = Audio_FindVoice(PlayOn(emitter));
    ASSERT_NE(voice, nullptr);
    const float level = Block()[100];
    CollectFully();
    // The bus is gone by now; its pointer may still be looked up but must not be read through.
    EXPECT_FALSE(AudioBusManager::Contains(bus)) << "nothing held the bus";
    // Mixed before the tick on purpose, since the mixer may run between the collection and the
    // engine's next update.
    EXPECT_NEAR(Block()[100], level, 1e-4f) << "its voice goes on through the main bus";
    Audio_Tick();
    EXPECT_EQ(Audio_GetEmitterBus(emitter), AudioBusManager::GetMainBus());
    EXPECT_EQ(AL_FindSource(context_, Audio_VoiceSource(voice))->bus, AudioBusManager::GetMainBus());
    EXPECT_NEAR(Block()[100], level, 1e-4f);
}

}  // namespace
