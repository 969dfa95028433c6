// A video's sound through the audio engine on the hand-driven output: the samples reach the
// output, the pictures follow the samples played (the test advances the output, so nothing waits
// on real time), the volume is the source's gain, and without the engine the video still plays.
#include "audio/engine/audio_engine.h"
#include "core/runtime/startup_settings.h"
#include "io/async/async_requests.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "io/video/video_playback.h"
#include "platform/audio/audio_output.h"
#include "platform/system/file_system.h"
#include "platform/video/video_clip_files.h"
#include "stdlib/containers/ds_teardown.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kOutputRate = 48000;

MediaSource ClipSource(const char* name)
{
    const FileHandle root = FileSystem_OpenRoot(ZOROVE_VIDEO_FIXTURES, false);
    MediaSource source;
    source.descriptor = FileSystem_OpenRead(root, name);
    FileSystem_Close(root);
    return source;
}

// Waits for the player's thread, never for a clock.
template <typename Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int ShownFrame()
{
    std::vector<uint8_t> rgba(64 * 48 * 4);
    return Video_CopyFrame(rgba.data(), 64, 48) ? ClipFrameNumber(rgba.data(), 64, 48) : -1;
}

float Peak(const std::vector<float>& played)
{
    float peak = 0;
    for (float sample : played) peak = std::max(peak, std::fabs(sample));
    return peak;
}

class VideoSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioOutput_UseHandDriven(true);
        savedAudio = Startup.audio;
        Startup.audio = true;
        Audio_Init(true);
        ASSERT_EQ(Audio_IsAvailable(), 1);
    }
    void TearDown() override
    {
        Video_EndGame();
        Audio_Shutdown();
        Startup.audio = savedAudio;
        AudioOutput_UseHandDriven(false);
        AsyncEvents_Clear();
        Ds_DestroyAll();
    }

    // Advances the output by `seconds` in 50 ms steps, letting the player refill between steps.
    std::vector<float> Advance(double seconds)
    {
        std::vector<float> played;
        const int steps = int(std::lround(seconds * 20));
        for (int step = 0; step < steps; ++step) {
            AudioOutput_Advance(kOutputRate / 20, &played);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return played;
    }

    bool savedAudio = true;
};

}  // namespace

TEST_F(VideoSound, PicturesFollowTheSamplesPlayed)
{
    Video_Open(ClipSource("colours.mkv"));
    ASSERT_TRUE(Eventually([] { return Video_GetStatus() == 2 && ShownFrame() == 0; }));
    // No sample played yet: the clock stands at the start whatever the wall clock does.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ShownFrame(), 0);
    EXPECT_LT(Video_GetPosition(), 40);

    // The output moves on by 50 ms at a time; a source the player has not refilled in time plays
    // silence, which the clock does not count, so the pictures never run ahead of the output.
    std::vector<float> first;
    double advanced = 0;
    while (ShownFrame() < 12 && advanced < 10) {
        const std::vector<float> step = Advance(0.05);
        first.insert(first.end(), step.begin(), step.end());
        advanced += 0.05;
    }
    EXPECT_GE(ShownFrame(), 12);
    EXPECT_GT(Peak(first), 0.05f) << "the tone reaches the output";
    EXPECT_LE(Video_GetPosition(), advanced * 1000 + 40);
    EXPECT_GE(Video_GetPosition(), 360);

    Video_SetVolume(0.5);
    EXPECT_EQ(Video_GetVolume(), 0.5);
    Advance(0.1);  // the blocks queued before the change drain
    const std::vector<float> quieter = Advance(0.2);
    EXPECT_NEAR(Peak(quieter) / Peak(first), 0.5, 0.08);

    Advance(0.6);
    ASSERT_TRUE(Eventually([&] {
        Advance(0.05);
        Video_Tick();
        AsyncEvents_Poll([](int32_t, int32_t) {});
        return Video_GetDrawStatus() == -1;
    }));
}

// "-noaudio": the sound is not decoded and the clock is the monotonic one (here the test's).
class VideoWithoutSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        Now = 0;
        Video_SetClock([] { return Now.load(); });
        savedAudio = Startup.audio;
        Startup.audio = false;
        Audio_Init(true);
    }
    void TearDown() override
    {
        Video_EndGame();
        Video_SetClock(nullptr);
        Startup.audio = savedAudio;
        AsyncEvents_Clear();
        Ds_DestroyAll();
    }

    static inline std::atomic<int64_t> Now{0};
    bool savedAudio = true;
};

TEST_F(VideoWithoutSound, AVideoPlaysToItsEndWithTheEngineOff)
{
    EXPECT_EQ(Audio_IsAvailable(), 0);
    Video_Open(ClipSource("colours.mkv"));
    ASSERT_TRUE(Eventually([] { return Video_GetStatus() == 2 && ShownFrame() == 0; }));
    Now = 20000000;
    ASSERT_TRUE(Eventually([] {
        Video_Tick();
        return Video_GetDrawStatus() == -1;
    }));
}
