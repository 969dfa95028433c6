// Sync groups: compressed sounds mixed on the group's thread into blocks queued on the group's
// own source, mixed by the block mixer as the output thread would. After each block the test
// waits until the group's thread has mixed and queued again what the block retired, and after a
// start until the thread has set the source playing.
#include "audio/engine/audio_debug_view.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/mixer.h"
#include "audio/streaming/ogg_decode.h"
#include "audio/streaming/ogg_audio.h"
#include "audio/streaming/sync_group.h"
#include "core/runtime/startup_settings.h"
#include "gfx/device/debug_overlay.h"
#include "platform/system/thread.h"

#include "ogg_fixture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace zorove_al;

namespace {

constexpr int kBlock = 1024;

class SyncGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        Startup.audio = true;
        device_.format = AL_FORMAT_STEREO_FLOAT32;
        ALC_InitPanning(&device_);
        context_ = alcCreateContext(&device_);
        alcMakeContextCurrent(context_);
        AudioBusManager::Create();
        AL_SetLastMixTime(0);
        Audio_CreateSources(128);
        COggAudio::Init(4, 128);
        for (const char* name : {"short_loop", "long_220"}) {
            tones_.push_back(OggFixture(name));
        }
        Audio_ResizeSounds(2);
        Audio_SetSound(0, OggSound(tones_[0], 102), "snd_short");
        Audio_SetSound(1, OggSound(tones_[1], 102), "snd_long");
    }

    void TearDown() override
    {
        Audio_FreeSources();
        Audio_FreeSounds();
        AudioBusManager::Destroy();
        alGetError();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }

    static bool WaitFor(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            SleepMilliseconds(1);
        }
        return true;
    }

    int SourceValue(int group, int param)
    {
        int value = 0;
        alGetSourcei(COggAudio::GetSyncGroup(group)->source, param, &value);
        return value;
    }

    // The group's source holds two blocks again, none of them played.
    bool Refilled(int group)
    {
        return WaitFor([&] { return SourceValue(group, AL_BUFFERS_QUEUED) == 2 && SourceValue(group, AL_BUFFERS_PROCESSED) == 0; });
    }

    // The group's thread has taken the start command whole: its two blocks are queued before the
    // source is set playing, so blocks mixed in between would not advance the source.
    bool Started(int group)
    {
        SSyncGroup* record = COggAudio::GetSyncGroup(group);
        return WaitFor([&] {
            CriticalSectionLock lock(record->mutex);
            return record->command == SyncCommand_None;
        }) && Refilled(group);
    }

    // The left channel's peak over `blocks` blocks, waiting for the group after each.
    float MixPeak(int group, int blocks)
    {
        float peak = 0.0f;
        std::vector<float> out(2 * kBlock);
        for (int i = 0; i < blocks; ++i) {
            ALC_MixBlock(&device_, out.data(), kBlock, true);
            ALC_AdvanceSources(&device_, kBlock);
            for (int f = 0; f < kBlock; ++f) {
                peak = std::max(peak, std::fabs(out[2 * static_cast<size_t>(f)]));
            }
            Refilled(group);
        }
        return peak;
    }

    // The 16-bit samples of the group's layer buffer `which` (0 or 1), as queued on its source.
    std::vector<int16_t> QueuedBlock(int group, int which)
    {
        const ALbuffer_struct* buffer = AL_FindBuffer(context_, COggAudio::GetSyncGroup(group)->buffers[which]);
        const auto* samples = reinterpret_cast<const int16_t*>(buffer->data);
        return {samples, samples + buffer->size / 2};
    }

    // The fixture decoded whole by the runtime's own decoder.
    std::vector<int16_t> Decoded(const std::vector<uint8_t>& tone)
    {
        cAudio_Sound* sound = OggSound(tone, 102);
        const int id = DecompressOgg(sound);
        alBufferOwnData(id);
        const std::vector<int16_t> samples = [&] {
            const ALbuffer_struct* buffer = AL_FindBuffer(context_, id);
            const auto* data = reinterpret_cast<const int16_t*>(buffer->data);
            return std::vector<int16_t>(data, data + buffer->size / 2);
        }();
        alDeleteBuffers(1, &id);
        sound->compressedData = nullptr;
        delete sound;
        return samples;
    }

    // Block `index` of two members playing `decoded` in a loop, each at gain from..to across it.
    static std::vector<int16_t> TwoMembers(const std::vector<int16_t>& decoded, int index, size_t count, float from = 1.0f,
                                           float to = 1.0f)
    {
        std::vector<int16_t> block(count);
        for (size_t i = 0; i < count; ++i) {
            const float gain = from + (to - from) * static_cast<float>(i) / static_cast<float>(count);
            const int member = static_cast<int>(static_cast<float>(decoded[(index * count + i) % decoded.size()]) * gain);
            block[i] = static_cast<int16_t>(std::clamp(2 * member, -32767, 32767));
        }
        return block;
    }

    ALCdevice_struct device_;
    ALCcontext_struct* context_ = nullptr;
    std::vector<std::vector<uint8_t>> tones_;
};

TEST(SyncGroupsWithoutEngine, NoGroupIsMadeBeforeTheEngineHasSources)
{
    EXPECT_EQ(Audio_CreateSyncGroup(false), -1);
    EXPECT_EQ(COggAudio::SyncGroupSlots(), 0);
}

TEST_F(SyncGroups, AGroupWithoutSoundsDoesNotStartAndAFullOneRefusesMore)
{
    const int group = Audio_CreateSyncGroup(false);
    COggAudio::StartSyncGroup(group);
    EXPECT_EQ(COggAudio::SyncGroupState(group), 0);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), i);
    }
    EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), -1);
    EXPECT_EQ(COggAudio::GetSyncGroup(group)->added, 32);
}

TEST_F(SyncGroups, MembersOfDifferentLengthsPlayTogetherThenTheGroupPlaysSilence)
{
    const int group = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 1), 1);
    COggAudio::StartSyncGroup(group);
    EXPECT_EQ(COggAudio::SyncGroupState(group), 1);
    ASSERT_TRUE(Started(group));
    // Both tones at half scale for the first half second, unpanned: together they reach full
    // scale. Then the long tone alone, up to 1.5 s.
    EXPECT_GT(MixPeak(group, 20), 0.95f);
    MixPeak(group, 8);
    EXPECT_NEAR(MixPeak(group, 30), 0.5f, 0.03f);
    // Silence once both have ended; the group still plays, its position held at the longer length.
    MixPeak(group, 20);
    EXPECT_EQ(MixPeak(group, 10), 0.0f);
    EXPECT_EQ(COggAudio::SyncGroupState(group), 1);
    EXPECT_EQ(COggAudio::GetSyncGroup(group)->position, 72000);
}

TEST_F(SyncGroups, PauseResumeAndARepeatedStart)
{
    const int group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, 0);
    COggAudio::StartSyncGroup(group);
    ASSERT_TRUE(Started(group));
    COggAudio::PauseSyncGroup(group);
    EXPECT_EQ(COggAudio::SyncGroupState(group), 2);
    ASSERT_TRUE(WaitFor([&] { return SourceValue(group, AL_SOURCE_STATE) == AL_PAUSED; }));
    EXPECT_EQ(MixPeak(group, 2), 0.0f);
    COggAudio::ResumeSyncGroup(group);
    EXPECT_EQ(COggAudio::SyncGroupState(group), 1);
    ASSERT_TRUE(WaitFor([&] { return SourceValue(group, AL_SOURCE_STATE) == AL_PLAYING; }));
    COggAudio::StartSyncGroup(group);
    SSyncGroup* record = COggAudio::GetSyncGroup(group);
    // The group's thread writes its error text under the group's mutex.
    ASSERT_TRUE(WaitFor([&] {
        CriticalSectionLock lock(record->mutex);
        return record->hasError;
    }));
    // A looping group goes on past its half-second member.
    EXPECT_GT(MixPeak(group, 60), 0.45f);
    EXPECT_GT(MixPeak(group, 5), 0.45f);
    CriticalSectionLock lock(record->mutex);
    EXPECT_STREQ(record->errorText, "OggSyncThread already playing, ignoring new play request\n");
}

struct TextCanvas : AudioDebugCanvas {
    void PrintOutlined(float, float, uint32_t, uint32_t, const char* text) override { lines.emplace_back(text); }
    void Print(float, float, uint32_t, const char* text) override { lines.emplace_back(text); }
    void FillRect(float, float, float, float, uint32_t) override { ++rectangles; }
    float TextWidth(const char*) override { return 8.0f; }
    float LineHeight() override { return 15.0f; }
    std::vector<std::string> lines;
    int rectangles = 0;
};

// The audio views take the whole overlay word: showing one hides the frame bar.
TEST(AudioDebugFlags, TheAudioViewsWriteTheWholeOverlayWord)
{
    DebugOverlay_Flags = DebugOverlayFlag_Shown | DebugOverlayFlag_Menu;
    Audio_SetDebug(true);
    EXPECT_EQ(DebugOverlay_Flags, 16u);
    Audio_SetDebug(false);
    EXPECT_EQ(DebugOverlay_Flags, 0u);
}

TEST_F(SyncGroups, TheDebugViewShowsTheChosenGroupsQueueAndMembers)
{
    const int group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, 1);
    COggAudio::StartSyncGroup(group);
    ASSERT_TRUE(Started(group));
    Audio_SetSyncGroupDebug(group);
    EXPECT_EQ(DebugOverlay_Flags, 0x20u);
    TextCanvas canvas;
    Audio_DrawSyncGroupDebug(canvas);
    ASSERT_EQ(canvas.lines.size(), 3u);
    EXPECT_EQ(canvas.lines[0], "Audio Sync Count 8 Debug 0, 1 channels, 0 fails");
    EXPECT_EQ(canvas.lines[1], "2 buffers queued");
    EXPECT_EQ(canvas.lines[2].rfind("Channel 0 : snd_tone : 72000 bytes 1 channels 48000 hz synclen 72000 (", 0), 0u)
        << canvas.lines[2];
    EXPECT_EQ(canvas.rectangles, 3) << "two queued blocks and the play marker";
    Audio_SetSyncGroupDebug(-1);
    EXPECT_EQ(DebugOverlay_Flags, 0u);
    TextCanvas none;
    Audio_DrawSyncGroupDebug(none);
    EXPECT_EQ(none.lines, std::vector<std::string>{"Audio Sync Count 8"});
}

// Two members from one fixture add sample for sample in every queued block, across the loop's wrap
// (the 0.5 s tone wraps inside the third block), clamped at -32767..32767; members whose channel
// count or rate differ from member 0's stay silent and say so.
TEST_F(SyncGroups, MembersAddSampleForSampleAcrossTheLoopAndOtherFormatsStaySilent)
{
    tones_.push_back(OggFixture("stereo_330"));
    tones_.push_back(OggFixture("mono_440"));
    Audio_ResizeSounds(4);
    Audio_SetSound(2, OggSound(tones_[2], 102), "snd_stereo");
    Audio_SetSound(3, OggSound(tones_[3], 102), "snd_44100");
    const std::vector<int16_t> decoded = Decoded(tones_[0]);
    ASSERT_EQ(decoded.size(), 24000u);
    const int group = Audio_CreateSyncGroup(true);
    for (int sound : {0, 2, 0, 3}) {
        Audio_PlayInSyncGroup(group, sound);
    }
    COggAudio::StartSyncGroup(group);
    ASSERT_TRUE(Started(group));
    constexpr size_t kSamples = 8192;
    for (int index = 0; index < 4; ++index) {
        EXPECT_EQ(QueuedBlock(group, index % 2), TwoMembers(decoded, index, kSamples)) << "block " << index;
        MixPeak(group, static_cast<int>(kSamples) / kBlock);
    }
    SSyncGroup* record = COggAudio::GetSyncGroup(group);
    CriticalSectionLock lock(record->mutex);
    EXPECT_STREQ(record->errorText,
                 "Sync group member 1 does not match the group's format, not mixing it\n"
                 "Sync group member 3 does not match the group's format, not mixing it\n");
}

TEST_F(SyncGroups, AGainRaisedBetweenBlocksRampsLinearlyAcrossTheNextBlock)
{
    const std::vector<int16_t> decoded = Decoded(tones_[0]);
    cAudio_Sound* sound = Audio_GetSound(0);
    sound->gain.Reset(0.0f);
    const int group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, 0);
    Audio_PlayInSyncGroup(group, 0);
    COggAudio::StartSyncGroup(group);
    ASSERT_TRUE(Started(group));
    constexpr size_t kSamples = 8192;
    EXPECT_EQ(QueuedBlock(group, 0), std::vector<int16_t>(kSamples, 0));
    sound->gain.Set(1.0f, 0);
    MixPeak(group, static_cast<int>(kSamples) / kBlock);
    EXPECT_EQ(QueuedBlock(group, 1), std::vector<int16_t>(kSamples, 0)) << "mixed before the change";
    MixPeak(group, static_cast<int>(kSamples) / kBlock);
    EXPECT_EQ(QueuedBlock(group, 0), TwoMembers(decoded, 2, kSamples, 0.0f, 1.0f));
    MixPeak(group, static_cast<int>(kSamples) / kBlock);
    EXPECT_EQ(QueuedBlock(group, 1), TwoMembers(decoded, 3, kSamples));
}

}  // namespace
