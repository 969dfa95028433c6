// Audio capture: the ring buffer between the endpoint's thread and the reader, and a capture
// endpoint of SDL's disk driver read back as the 16-bit mono samples of its input file.
#include "audio/layer/capture_device.h"
#include "audio/layer/device_open.h"
#include "platform/system/thread.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace zorove_al;

namespace {

// Size 8 holds 7 bytes, so the second write keeps only 1 and 2. Reading three leaves 4, 5, 1, 2,
// and the last write adds 1, 2, 3 across the end, which gives the seven bytes compared below.
TEST(RingBuffer, ReadsAndWritesStopAtWhatIsThereAndAtTheFreeByte)
{
    RingBuffer ring(8);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(ring.Write(five, 5), 5u);
    EXPECT_EQ(ring.Write(five, 5), 2u) << "one byte always stays free";
    uint8_t out[16] = {};
    EXPECT_EQ(ring.Read(out, 3), 3u);
    EXPECT_EQ(ring.Write(five, 5), 3u) << "the write wraps at the end";
    EXPECT_EQ(ring.Available(), 7u);
    EXPECT_EQ(ring.Read(out, 16), 7u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{4, 5, 1, 2, 1, 2, 3}));
    EXPECT_EQ(ring.Available(), 0u);
}

TEST(CaptureDevice, AnUnlistedNameOpensNothing)
{
    alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // Capturing starts after the endpoints are listed, so the message looked for comes from the
    // open.
    testing::internal::CaptureStdout();
    EXPECT_EQ(alcCaptureOpenDevice("no such microphone", 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("could not find device no such microphone\n"), std::string::npos);
}

// Samples are 2 bytes: asking for 1000 of the 600 waiting reads the 1200 bytes there are.
TEST(CaptureDevice, ReadingMoreSamplesThanWaitReadsWhatIsThere)
{
    // Built directly, without opening an endpoint, so the ring holds exactly what the test writes.
    ALCdevice_capture device(64000);
    const std::vector<uint8_t> bytes(1200, 7);
    ASSERT_EQ(device.ring.Write(bytes.data(), bytes.size()), 1200u);
    int waiting = 0;
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &waiting);
    EXPECT_EQ(waiting, 600);
    std::vector<int16_t> samples(1000);
    // The request counts samples but the answer counts bytes: 600 samples come back as 1200.
    EXPECT_EQ(alcCaptureSamples(&device, samples.data(), 1000), 1200);
}

TEST(CaptureDevice, TheDummyDriverListsOneEndpoint)
{
    // The choice of driver is an environment variable and outlives the test.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    EXPECT_STREQ(names, "System audio capture device");
    // Names follow one another, each with its own terminator, so the character after the first
    // terminator begins the next name or ends the list.
    EXPECT_EQ(names[std::strlen(names) + 1], '\0') << "one name, then the empty one";
}

// SDL's disk driver reads its capture input from a file: a known ramp of samples here.
class DiskCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two seconds at 16 kHz. The largest value, 31999, still fits 16 bits, so neighbouring
        // samples differ by exactly 1 along the whole ramp.
        std::vector<int16_t> ramp(32000);
        for (size_t i = 0; i < ramp.size(); ++i) {
            ramp[i] = static_cast<int16_t>(i);
        }
        std::FILE* file = std::fopen(input_.c_str(), "wb");
        std::fwrite(ramp.data(), 2, ramp.size(), file);
        std::fclose(file);
        // Both variables must be set before a test lists or opens an endpoint.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", input_.c_str(), 1);
    }
    void TearDown() override
    {
        // Goes back to the dummy driver, not to whatever was set before the fixture.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILEIN");
    }

    // Samples waiting to be read, not bytes.
    static int Available(ALCdevice_struct* device)
    {
        int samples = 0;
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &samples);
        return samples;
    }

    // Must stay above `input_`, which is built from it: members are initialised in the order they
    // are declared.
    const TempFolder folder_{"capture"};
    const std::filesystem::path input_ = folder_ / "input.raw";
};

TEST_F(DiskCapture, SilenceUntilStartedThenTheEndpointsSamples)
{
    const std::string name = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ALCdevice_struct* device = alcCaptureOpenDevice(name.c_str(), 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr);
    // One limit of five seconds covers both waits, so a stalled endpoint fails the checks instead
    // of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Available(device) < 512 && std::chrono::steady_clock::now() < deadline) {
        SleepMilliseconds(1);
    }
    // Filled with -1 so that zeros can only have come from the read.
    std::vector<int16_t> samples(512, -1);
    // 512 samples of 2 bytes.
    EXPECT_EQ(alcCaptureSamples(device, samples.data(), 512), 1024);
    EXPECT_EQ(samples, std::vector<int16_t>(512, 0)) << "captured before the start: silence";
    alcCaptureStart(device);
    // What was captured before the start is read away; then the ramp goes on where it is.
    std::vector<int16_t> drained(32000);
    alcCaptureSamples(device, drained.data(), Available(device));
    while (Available(device) < 1000 && std::chrono::steady_clock::now() < deadline) {
        SleepMilliseconds(1);
    }
    ASSERT_EQ(alcCaptureSamples(device, samples.data(), 512), 1024);
    bool steps = true;
    // The first value depends on how far the driver had read, so the test checks the steps
    // instead. A lost, doubled or byte-shifted sample would break a step of 1, and a first value
    // above 0 shows that the silence is over.
    for (size_t i = 1; i < samples.size(); ++i) {
        steps = steps && samples[i] == samples[i - 1] + 1;
    }
    EXPECT_TRUE(steps && samples[0] > 0) << samples[0] << " " << samples[1];
    EXPECT_TRUE(alcCaptureCloseDevice(device));
}

}  // namespace
