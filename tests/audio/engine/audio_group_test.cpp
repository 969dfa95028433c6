// Audio groups loaded from builder-made group files beside the game: progress, the load event,
// unloading once silent, the group gain and damaged files.
#include "audio/engine/audio_chunks.h"
#include "audio/engine/audio_frame.h"
#include "audio/engine/audio_group.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/startup_settings.h"
#include "datafile/audio_group_file.h"
#include "datafile/wav.h"
#include "datafile/writer.h"
#include "io/async/async_requests.h"
#include "stdlib/containers/ds_teardown.h"

#include "data_file_image.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace zorove_al;

namespace {

// Builds mono samples, so one value is one frame. At the 8000 Hz used here, 800 frames last 0.1 s
// and 8000 frames last the full second that the load test expects of sound 2.
std::vector<int16_t> Silence(size_t frames) { return std::vector<int16_t>(frames, 0); }

// A game with groups "audiogroup_default" and "music", one sound in group 0 and three in group 1
// (AUDO indices 0 to 2 of the group file), read as the loader does, with the engine's sources.
class AudioGroups : public testing::Test {
protected:
    void SetUp() override
    {
        // Points the game into the temp folder. WriteGroupFile puts audiogroup1.dat in the same
        // folder, which is where a group load looks for it.
        Startup.gameDataFilePath = (folder_ / "data.win").string();
        context_ = alcCreateContext(nullptr);
        alcMakeContextCurrent(context_);
        datafile::Game game = datafile::MinimalGame();
        game.audioGroups = {"audiogroup_default", "music"};
        game.audioEntries = {datafile::AudioEntry{datafile::EncodeWav(1, 8000, Silence(800))}};
        game.sounds = {datafile::Sound{.name = "snd_click", .audioEntry = 0}};
        // Sound indices and AUDO indices differ: mus_0 is sound 1 but entry 0 of its own group
        // file. It does not clash with snd_click, which uses entry 0 of the game file.
        for (int i = 0; i < 3; ++i) game.sounds.push_back(datafile::Sound{.name = "mus_" + std::to_string(i), .group = 1, .audioEntry = i});
        image_ = datafile::WriteDataFile(game);
        SoundChunk = ReaderChunkOf(image_, "SOND");
        AudioDataChunk = ReaderChunkOf(image_, "AUDO");
        AudioGroupChunk = ReaderChunkOf(image_, "AGRP");
        Audio_ReadChunks(image_.data(), static_cast<uint32_t>(image_.size()), true);
        Audio_CreateSources(8);
        Audio_PrepareAllSounds();
    }
    void TearDown() override
    {
        // Sources go before the sounds, because OpenAL does not delete a buffer that a source
        // still holds. The context goes after both, since the frees act on the current context.
        Audio_FreeSources();
        AudioGroups_Free();
        Audio_FreeSounds();
        SoundChunk = AudioDataChunk = AudioGroupChunk = DataChunk{};
        AsyncEvents_Clear();
        Ds_DestroyAll();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        // Startup is global, so the temp folder's path would otherwise carry over into the next
        // test.
        Startup = StartupSettings{};
    }

    // The 1 in the file name is the group index, so this file serves "music" only.
    void WriteGroupFile(const std::vector<uint8_t>& bytes) const { WriteImageFile(folder_ / "audiogroup1.dat", bytes); }
    // One entry for each of the group's three sounds. The flag i == 1 is set on the middle entry
    // alone, so one load goes through entries with and without it.
    static std::vector<uint8_t> GoodGroupFile()
    {
        std::vector<std::optional<datafile::AudioEntry>> entries;
        for (int i = 0; i < 3; ++i) entries.push_back(datafile::AudioEntry{datafile::EncodeWav(1, 8000, Silence(8000)), i == 1});
        return datafile::WriteAudioGroupFile(entries);
    }
    // Ticks until the group has loaded, as the frames would.
    static void TickUntilLoaded(int group)
    {
        // Gives up after 1000 passes of at least 1 ms each, so a load that never finishes fails
        // the caller's next check and does not hang the run. Nothing is asserted here; the caller
        // has to check the state itself.
        for (int i = 0; i < 1000 && !AudioGroup_IsLoaded(group); ++i) {
            Audio_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Returns a voice id of at least kFirstVoiceId, or -1 when the sound cannot play, as when its
    // group is not loaded.
    static int Play(int sound)
    {
        AudioPlayParams params;
        params.InitPlain(sound, 1.0, true);
        return Audio_PlaySound(params);
    }

    const TempFolder folder_{"audio_groups"};
    ALCcontext_struct* context_ = nullptr;
    Image image_;
};

TEST_F(AudioGroups, GroupZeroIsAlwaysLoadedAndOthersLoadFromTheirFile)
{
    // Group 0 has its audio in the game file, so there is nothing to start: the call returns false
    // although the group counts as loaded.
    EXPECT_FALSE(AudioGroup_StartLoad(0));
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    EXPECT_EQ(AudioGroup_LoadProgress(0), 100);
    EXPECT_EQ(Play(1), -1) << "group 1 is not loaded yet";
    // The temp folder holds no group file yet. The failed attempt must leave the group able to
    // start again, which the call after WriteGroupFile relies on.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(AudioGroup_StartLoad(1));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to load audiogroup1.dat\n"), std::string::npos);
    WriteGroupFile(GoodGroupFile());
    ASSERT_TRUE(AudioGroup_StartLoad(1));
    EXPECT_FALSE(AudioGroup_StartLoad(1)) << "already loading";
    TickUntilLoaded(1);
    ASSERT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(AudioGroup_LoadProgress(1), 100);
    for (int i = 1; i <= 3; ++i) EXPECT_GT(Audio_GetSound(i)->alBuffer, 0) << i;
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(2), 1.0f);
    EXPECT_GE(Play(2), kFirstVoiceId);
    // Static, because a lambda without captures can reach only static variables. It is cleared
    // because it keeps its contents if the test is repeated in one process.
    static std::vector<int32_t> events;
    events.clear();
    // Polls for three frames and not one, so an event that was raised again on a later tick would
    // add a second element and fail the comparison.
    for (int frame = 0; frame < 3; ++frame) {
        Audio_Tick();
        AsyncEvents_Poll([](int32_t subtype, int32_t) { events.push_back(subtype); });
    }
    EXPECT_EQ(events, std::vector<int32_t>{72}) << "one load event";
}

TEST_F(AudioGroups, ProgressCountsPreparedSounds)
{
    SAudioGroup* group = AudioGroups_Get(1);
    ASSERT_EQ(group->sounds.size(), 3u);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        // Calls the progress step directly, with no load running. Each call counts one of three
        // sounds and the percentage is cut to a whole number: 100/3 gives 33, 200/3 gives 66,
        // 300/3 gives 100.
        AudioGroup_AdvanceProgress(group);
        seen.push_back(group->progress);
    }
    EXPECT_EQ(seen, (std::vector<int>{33, 66, 100}));
}

TEST_F(AudioGroups, UnloadingWaitsForSilenceThenFreesTheBuffers)
{
    WriteGroupFile(GoodGroupFile());
    ASSERT_TRUE(AudioGroup_StartLoad(1));
    TickUntilLoaded(1);
    const int voice = Play(1);
    ASSERT_GE(voice, kFirstVoiceId);
    // Only groups 0 and 1 exist, so index 2 is refused.
    EXPECT_FALSE(AudioGroup_Unload(2));
    ASSERT_TRUE(AudioGroup_Unload(1));
    EXPECT_EQ(AudioGroups_Get(1)->state.load(), AudioGroup_Unloading);
    Audio_Tick();
    EXPECT_EQ(AudioGroups_Get(1)->state.load(), AudioGroup_Unloading) << "the voice is still fading";
    // The group stays in the unloading state until its voice has faded out. Four ticks in all are
    // enough, with no sleep between them.
    for (int i = 0; i < 3; ++i) Audio_Tick();
    EXPECT_EQ(AudioGroups_Get(1)->state.load(), AudioGroup_Unloaded);
    EXPECT_EQ(Audio_GetSound(1)->alBuffer, -1);
    EXPECT_EQ(Audio_GetSound(1)->waveData, nullptr);
    EXPECT_EQ(AudioGroups_Get(1)->file, nullptr);
    // OpenAL keeps the first error until it is read, so this single check covers the whole unload.
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "no buffer was left held by a source";
    EXPECT_TRUE(AudioGroup_StartLoad(1)) << "an unloaded group loads again";
    // Lets the second load finish, so TearDown does not start while it is under way.
    TickUntilLoaded(1);
}

TEST_F(AudioGroups, TheGroupGainScalesItsVoicesAndRamps)
{
    WriteGroupFile(GoodGroupFile());
    ASSERT_TRUE(AudioGroup_StartLoad(1));
    TickUntilLoaded(1);
    const CNoise* voice = Audio_FindVoice(Play(1));
    Audio_SetGroupGain(1, 0.5f, 0);
    Audio_Tick();
    EXPECT_FLOAT_EQ(AL_FindSource(context_, Audio_VoiceSource(voice))->gainTarget, 0.5f);
    // The target of -1 is clamped to 0. Unclamped, halfway from 0.5 would be -0.25 and not the
    // 0.25 expected below.
    Audio_SetGroupGain(1, -1.0f, 500);
    SAudioGroup* group = AudioGroups_Get(1);
    // Moves the 500 ms ramp 250000 microseconds into the past, so the tick sees it half done
    // without waiting. The gain falls by 0.001 per millisecond, so the tolerance allows about 1 ms
    // of real time.
    group->gain.startTime -= 250000;
    group->gain.endTime -= 250000;
    Audio_Tick();
    EXPECT_NEAR(Audio_GetGroupGain(1), 0.25f, 0.001f) << "halfway to 0";
    // A group that does not exist reads as full gain.
    EXPECT_FLOAT_EQ(Audio_GetGroupGain(7), 1.0f);
}

TEST_F(AudioGroups, DamagedFilesAreRefusedAndLeaveTheGroupUnloaded)
{
    struct Row {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
    };
    // Byte 8 holds the chunk tag, 12 its size, 16 the entry count, and 20 and 24 the offsets of
    // the first two entries. The length row follows the offset at 24 and overwrites the length
    // stored there. A count of 0x40000000 times four bytes per offset is 2^32, which is 0 in
    // 32-bit arithmetic. "Too few entries" is a well-formed list that is shorter than the group's
    // three sounds.
    const Row rows[] = {
        {"tag", [](std::vector<uint8_t>& file) { std::memcpy(file.data() + 8, "AUDX", 4); }},
        {"empty chunk", [](std::vector<uint8_t>& file) { PutU32(file, 12, 0); }},
        {"chunk past the file", [](std::vector<uint8_t>& file) { PutU32(file, 12, 0x7FFFFFFF); }},
        {"count past the chunk", [](std::vector<uint8_t>& file) { PutU32(file, 16, 0x40000000); }},
        {"entry offset past the file", [](std::vector<uint8_t>& file) { PutU32(file, 20, 0x7FFFFFF0); }},
        {"entry length past the file", [](std::vector<uint8_t>& file) { PutU32(file, GetU32(file, 24), 0x7FFFFFF0); }},
        {"too few entries", [](std::vector<uint8_t>& file) { PutU32(file, 16, 2); }},
        {"shorter than its header", [](std::vector<uint8_t>& file) { file.resize(10); }},
    };
    for (const Row& row : rows) {
        // Each row starts from a fresh good file, so the damage never adds up.
        std::vector<uint8_t> file = GoodGroupFile();
        row.damage(file);
        WriteGroupFile(file);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(AudioGroup_StartLoad(1)) << row.name;
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("Format error loading audiogroup1.dat\n"), std::string::npos) << row.name << ": " << output;
        EXPECT_EQ(AudioGroups_Get(1)->state.load(), AudioGroup_Unloaded) << row.name;
        // No sound may keep sample data from a refused file, not even those whose own entries were
        // intact.
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(Audio_GetSound(i)->waveData, nullptr) << row.name;
    }
}

}  // namespace
