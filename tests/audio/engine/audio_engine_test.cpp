// The engine's life: start-up on the dummy SDL driver, the channel count, shutdown while a sound
// from a file image plays, a second start in the same process and the status event.
#include "audio/engine/audio_chunks.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/al_device.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "datafile/wav.h"
#include "datafile/writer.h"
#include "io/async/async_requests.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include "data_file_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace zorove_al;

namespace {

// Each test starts the engine itself, so teardown undoes all global state. The engine is shut down
// first, while the image still exists, and only then are the sounds and the chunks that describe
// the image cleared.
class AudioEngine : public testing::Test {
protected:
    void TearDown() override
    {
        Audio_Shutdown();
        Audio_FreeSounds();
        SoundChunk = AudioDataChunk = AudioGroupChunk = DataChunk{};
        Startup = StartupSettings{};
        AsyncEvents_Clear();
        Ds_DestroyAll();
    }

    // Returns the voice id that Audio_PlaySound gives.
    static int Play(int sound, bool loop = false)
    {
        AudioPlayParams params;
        params.InitPlain(sound, 1.0, loop);
        return Audio_PlaySound(params);
    }

    // A data file image holding one looping-length sine sound, read as the loader reads it. The
    // image outlives TearDown's shutdown: a voice still playing when a test ends reads from it.
    void LoadSineSound()
    {
        std::vector<int16_t> sine(44100);
        // One second of sound at 44100 samples per second. A step of 0.0627 radians per sample
        // gives about 440 Hz, and the peak of 8000 stays well inside 16 bits.
        for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<int16_t>(8000.0 * std::sin(0.0627 * double(i)));
        datafile::Game game = datafile::MinimalGame();
        game.audioEntries = {datafile::AudioEntry{datafile::EncodeWav(1, 44100, sine), true}};
        game.sounds = {datafile::Sound{.name = "snd_sine", .audioEntry = 0}};
        // The image has to be in its final place before the chunks are found in it and read;
        // changing the vector later would pull the samples away from a playing voice.
        image_ = datafile::WriteDataFile(game);
        SoundChunk = ReaderChunkOf(image_, "SOND");
        AudioDataChunk = ReaderChunkOf(image_, "AUDO");
        Audio_ReadChunks(image_.data(), static_cast<uint32_t>(image_.size()), true);
    }

    std::vector<uint8_t> image_;
};

// Tries each switch alone before both together: with either one off there must be no context and
// the engine must report 0.
TEST_F(AudioEngine, StartsOnlyWhenTheOptionsTurnItOnAndNoAudioIsNotGiven)
{
    Startup.audio = false;
    Audio_Init(true);
    EXPECT_EQ(Audio_IsAvailable(), 0);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    Startup.audio = true;
    Audio_Init(false);
    EXPECT_EQ(Audio_IsAvailable(), 0);
    Audio_Init(true);
    EXPECT_EQ(Audio_IsAvailable(), 1);
    EXPECT_EQ(Audio_GetChannelCount(), kDefaultChannelCount);
    // Stops the test here if there is no context, as the lines below read through it.
    ASSERT_NE(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(alcGetCurrentContext()->distanceModel, AL_INVERSE_DISTANCE);
    EXPECT_FLOAT_EQ(alcGetCurrentContext()->listenerAt[2], 1.0f) << "the listener looks along +z";
    EXPECT_EQ(Audio_GetOutputChannels(), alcGetCurrentContext()->device->outputChannels);
}

// The rows run in order and each begins with the count the last one left. Counts round up to a
// multiple of 4, so 5 gives 8, with 4 as the least and kMostChannels as the most. Asking for -7
// right after 1 gives 4 again, which is no change, so nothing may be printed.
TEST_F(AudioEngine, TheChannelCountRisesToFoursAndChangingItCutsEveryVoice)
{
    struct Row {
        int asked;
        int given;
    };
    const Row rows[] = {{128, 128}, {5, 8}, {1, 4}, {-7, 4}, {1000000, kMostChannels}, {8, 8}};
    Audio_Init(true);
    LoadSineSound();
    Audio_PrepareAllSounds();
    for (const Row& row : rows) {
        const int before = Audio_GetChannelCount();
        // Starts a voice before the change, so that there is one to be cut.
        Play(0);
        testing::internal::CaptureStdout();
        Audio_SetChannelCount(row.asked);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Audio_GetChannelCount(), row.given) << row.asked;
        if (row.given == before) {
            EXPECT_EQ(output.find("Audio setting channel count"), std::string::npos) << row.asked << ": " << output;
            // With the same count there is no cut to check, so the voices are left alone and the
            // next row begins.
            continue;
        }
        EXPECT_NE(output.find("Audio setting channel count to " + std::to_string(row.given) + "\n"), std::string::npos) << output;
        EXPECT_EQ(Audio_VoiceCount(), 0) << "every voice was cut";
        const int id = Play(0);
        EXPECT_EQ(Audio_FindVoice(id)->sourceIndex, 0) << "the next play gets slot 0";
    }
}

// The second run shows that shutdown leaves nothing behind that stops a new start. Shutdown drops
// the sounds as well, so each run builds and loads the image anew.
TEST_F(AudioEngine, ShutsDownWhileASoundFromTheImagePlaysAndStartsAgain)
{
    for (int run = 0; run < 2; ++run) {
        Audio_Init(true);
        ASSERT_EQ(Audio_IsAvailable(), 1) << run;
        LoadSineSound();
        EXPECT_EQ(Audio_PrepareAllSounds(), 1);
        const int id = Play(0, true);
        // Voice ids start at kFirstVoiceId; a lower number means that the play failed.
        ASSERT_GE(id, kFirstVoiceId);
        EXPECT_TRUE(Audio_IsPlaying(id));
        // Gives the audio device time to read from the image, so that shutdown meets a sound in
        // use. The voice loops and cannot end by itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The samples lie in the image: once the engine is down nothing may read them.
        Audio_Shutdown();
        EXPECT_EQ(Audio_IsAvailable(), 0);
        EXPECT_EQ(Audio_SoundCount(), 0);
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
        // Overwrites the samples, so that a read after shutdown would get wrong data instead of
        // passing unnoticed.
        std::fill(image_.begin(), image_.end(), 0xEE);
    }
}

// Posts the event once with audio on and once with it off, and expects the same text both times.
TEST_F(AudioEngine, TheStatusEventSaysAvailableWhateverTheEngineIs)
{
    // Static so that the callback below can reach it without a capture. A static keeps its
    // contents when the test is repeated in one process, hence the clear.
    static std::vector<std::pair<int32_t, std::string>> fired;
    fired.clear();
    for (bool audio : {true, false}) {
        Startup.audio = audio;
        Audio_Init(true);
        Audio_PostSystemStatus();
        AsyncEvents_Poll([](int32_t subtype, int32_t map) {
            // Held while the map is looked up and read, so that no other thread can change or
            // destroy it meanwhile.
            DsMutexLock lock;
            const CDS_Map* found = DsMap_FromIndex(map);
            ASSERT_NE(found, nullptr);
            RValue key{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
            RValueInitConstString(&key, "status");
            const DsMapPair* status = found->Find(&key);
            // The key is freed before it takes the next string, as the same variable serves both
            // lookups.
            RValueFree(&key);
            RValueInitConstString(&key, "event_type");
            const DsMapPair* type = found->Find(&key);
            RValueFree(&key);
            // A failed assertion leaves only this callback, not the test; the count of fired
            // events below then comes out short and fails.
            ASSERT_TRUE(status && type);
            // Copies both texts into a std::string, because the map's own values need not outlive
            // the callback.
            fired.emplace_back(subtype, std::string(RValueStringText(&type->value)) + " " + RValueStringText(&status->value));
        });
        Audio_Shutdown();
    }
    ASSERT_EQ(fired.size(), 2u);
    for (const auto& [subtype, text] : fired) {
        EXPECT_EQ(subtype, 75);
        EXPECT_EQ(text, "audio_system_status available");
    }
}

}  // namespace
