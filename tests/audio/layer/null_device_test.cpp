#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/null_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace zorove_al;

namespace {

// The null device with a context and one mono source playing a long 48 kHz buffer.
class NullDevice : public testing::Test {
protected:
    void SetUp() override
    {
        context_ = alcCreateContext(&device_);
        alcMakeContextCurrent(context_);
        AudioBusManager::Create();
        AL_SetLastMixTime(0);
        int buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, samples_.data(), static_cast<int>(samples_.size() * 2), 48000);
        alGenSources(1, &source_);
        alSourcei(source_, AL_BUFFER, buffer);
        alSourcePlay(source_);
    }
    void TearDown() override
    {
        AudioBusManager::Destroy();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    // Read through the layer, under the context lock the device thread also takes.
    uint32_t Offset()
    {
        int offset = -1;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
        return static_cast<uint32_t>(offset);
    }

    ALCdevice_null device_;
    ALCcontext_struct* context_ = nullptr;
    int source_ = 0;
    std::vector<int16_t> samples_ = std::vector<int16_t>(1'000'000, 100);
};

TEST_F(NullDevice, AStallIsCaughtUpInWholeBlocksAndALongOneWithoutMixingItAll)
{
    EXPECT_EQ(device_.CatchUp(0, 20'000), 0) << "less than a block is not due";
    EXPECT_EQ(device_.CatchUp(0, 100'000), 100'000);
    EXPECT_EQ(Offset(), 3u * 1600u);
    const int64_t start = 100'000;
    EXPECT_EQ(device_.CatchUp(start, start + 10'000'000), start + 10'000'000);
    EXPECT_EQ(Offset(), 3u * 1600u + 300u * 1600u);
}

TEST_F(NullDevice, ItsThreadKeepsTimeUntilStopped)
{
    device_.StartPlayback();
    // However busy the machine, the thread mixes a block once 33 ms have passed; the deadline
    // only keeps a broken thread from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Offset() < 1600u && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    device_.StopPlayback();
    const uint32_t stopped = Offset();
    EXPECT_GE(stopped, 1600u);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(Offset(), stopped) << "the source moved on after the device stopped";
    device_.StartPlayback();
    device_.StopPlayback();
}

}  // namespace
