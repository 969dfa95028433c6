/*
 * Opens real output devices through SDL's dummy and disk drivers and checks that sound played on
 * them is mixed by the device's own callback. ALC_OpenDefault reads the driver from the
 * environment, so a test that needs another one sets the variable first and restores it after
 * closing. Opening also makes a context current, which the source and buffer calls then use. The
 * callback runs in real time, so tests wait for a sign of progress with a deadline, and they close
 * the device before taking down the bus graph. The device queries are checked on a bare device
 * without opening one.
 */
#include "audio/layer/al.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/device_open.h"
#include "audio/layer/null_device.h"
#include "audio/layer/output_device.h"

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace zorove_al;

namespace {

// Reads 0 until the source is playing and a block has moved it on, so a value above 0 proves that
// the callback has mixed it.
int SampleOffset(int source)
{
    int offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

TEST(DeviceOpening, TheDummyDriverOpensOnceAndItsCallbackMixes)
{
    EXPECT_FALSE(ALC_OpenDefault("name", nullptr)) << "exactly one argument given";
    ASSERT_TRUE(ALC_OpenDefault(nullptr, nullptr));
    EXPECT_FALSE(ALC_OpenDefault(nullptr, nullptr)) << "already open";
    ALCdevice_struct* device = alcGetCurrentContext()->device;
    // Tells a real output device from the null fallback, which would also count as opened.
    ASSERT_NE(dynamic_cast<ALCdevice_output*>(device), nullptr);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
    EXPECT_EQ(device->outputChannels, 2);

    // The device is already running by now; blocks mixed before the bus graph exists are silence.
    AudioBusManager::Create();
    AL_SetLastMixTime(0);
    std::vector<int16_t> samples(48000, 1000);
    int buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<int>(samples.size() * 2), 48000);
    int source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, buffer);
    // Looping keeps the source playing however late the test gets to look; a stopped one would
    // report 0 again.
    alSourcei(source, AL_LOOPING, 1);
    alSourcePlay(source);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SampleOffset(source) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(SampleOffset(source), 0);
    // Closed before the bus graph is destroyed and before `samples` goes out of scope, since the
    // callback works with both.
    ALC_CloseDefault();
    AudioBusManager::Destroy();

    ASSERT_TRUE(ALC_OpenDefault(nullptr, nullptr)) << "a restarted runner opens the device again";
    ALC_CloseDefault();
}

TEST(DeviceOpening, AnUnknownDriverFallsBackToTheNullDevice)
{
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    // Copied because setenv may invalidate the pointer that getenv gave. Below, `previous` is only
    // compared with null, to tell an unset variable from an empty one.
    const std::string kept = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    testing::internal::CaptureStdout();
    // The result is kept and checked after the capture ends, so that a failure does not leave
    // stdout captured.
    const bool opened = ALC_OpenDefault(nullptr, nullptr);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened);
    EXPECT_NE(output.find("Could not initialize audio output device.  Falling back to use dummy output.\n"),
              std::string::npos)
        << output;
    // Opening still succeeds, so the kind of device and the message are what reveal the fallback.
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(alcGetCurrentContext()->device), nullptr);
    ALC_CloseDefault();
    if (previous) {
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
}

TEST(DeviceOpening, DeviceQueriesAnswerOnlyWhatTheLayerKnows)
{
    ALCdevice_struct device;
    EXPECT_STREQ(alcGetString(&device, ALC_DEVICE_SPECIFIER), "ZUZuraDI Device");
    // There is no default device to name when none is passed.
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    const char* endpoints = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(endpoints, nullptr);
    EXPECT_STREQ(endpoints, "System audio capture device") << "the dummy driver's one endpoint";
    EXPECT_EQ(endpoints[std::strlen(endpoints) + 1], '\0') << "the list ends with an empty name";
    testing::internal::CaptureStdout();
    EXPECT_EQ(alcGetString(&device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(alcGetString(&device, 0x1234), nullptr);
    int samples = -1;
    // Room for 0 values: the -1 set above must survive.
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 0, &samples);
    EXPECT_EQ(samples, -1) << "no room to write";
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &samples);
    EXPECT_EQ(samples, 0);
    alcGetIntegerv(&device, 0x999, 1, &samples);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("ZUZuraDi alcGetString currently does not support getting the name of a device\n"), std::string::npos) << output;
    // Parameters are printed in decimal: 0x1234 is 4660, and 0x999 below is 2457.
    EXPECT_NE(output.find("ZUZuraDi alcGetIntegerv currently does not support parameter 4660\n"), std::string::npos) << output;
    EXPECT_NE(output.find("ZUZuraDi alcGetIntegerv currently does not support parameter 2457\n"), std::string::npos) << output;
}

}  // namespace

namespace {

// Half a second of float stereo frames.
constexpr size_t kHalfSecond = 2 * 24000;
// The driver writes in real time (its default pacing: left at zero delay it writes as fast as it
// mixes, tens of megabytes of silence in a second's stall before the play), so a read stops at
// this many floats (a minute and a half) whatever happens.
constexpr size_t kMostFloatsRead = size_t(1) << 23;

// The disk driver's float stereo frames from the first that is not silent, at most `count`.
std::vector<float> RecordedSound(const std::string& path, size_t count)
{
    std::vector<float> sound;
    // A file that is not there yet gives an empty result, which the waiting test treats as nothing
    // recorded so far.
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        float value = 0.0f;
        for (size_t read = 0; sound.size() < count && read < kMostFloatsRead && std::fread(&value, sizeof value, 1, file) == 1; ++read) {
            // Only the leading zeros are dropped; once sound has begun, zeros are kept, or the
            // sine would lose samples and its timing. Both channels carry the same signal, so the
            // first float kept is a left one and even indices stay left.
            if (!sound.empty() || value != 0.0f) sound.push_back(value);
        }
        std::fclose(file);
    }
    return sound;
}

TEST(DeviceOpening, TheDiskDriverRecordsWhatTheMixerPlays)
{
    // Named for this process: other test runs on the machine record at the same time.
    const std::string path = testing::TempDir() + "zorove_audio_disk_" + std::to_string(getpid()) + ".raw";
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    const std::string kept = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // The driver takes its output path from here, so it must be set before the device is opened.
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    ASSERT_TRUE(ALC_OpenDefault(nullptr, nullptr));
    AudioBusManager::Create();
    std::vector<int16_t> sine(48000);
    for (size_t i = 0; i < sine.size(); ++i) {
        // 16384 is half of full scale, which becomes 0.5 in the mixer's floats. The sine lasts one
        // second, twice what is compared, so it need not loop.
        sine[i] = static_cast<int16_t>(16384.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / 48000.0));
    }
    int buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, sine.data(), static_cast<int>(sine.size() * 2), 48000);
    int source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, buffer);
    // Puts the source on the listener, which gives both sides the same level.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    // The driver writes silence before the play too, for as long as the play takes to reach it,
    // so the wait reads what the file holds after the silence.
    alSourcePlay(source);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads the file again from its start each time, until half a second of sound is there or ten
    // seconds have passed.
    while (RecordedSound(path, kHalfSecond).size() < kHalfSecond && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ALC_CloseDefault();
    AudioBusManager::Destroy();
    if (previous) {
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }

    // Read again after the device is closed, when the file no longer grows.
    const std::vector<float> recorded = RecordedSound(path, kHalfSecond);
    // Removed before the check below, because a failing ASSERT leaves the test at once and would
    // leave the file behind.
    std::remove(path.c_str());
    ASSERT_EQ(recorded.size(), kHalfSecond) << "half a second of the sine was recorded";
    float peak = 0.0f;
    int crossings = 0;
    // Steps by 2 to look at the left channel alone; the condition keeps `recorded[i + 2]` inside
    // the vector.
    for (size_t i = 0; i + 2 < kHalfSecond; i += 2) {
        peak = std::max(peak, std::fabs(recorded[i]));
        // Adds 1 when two neighbouring left samples differ in sign. A sine crosses zero twice a
        // cycle, so 220 cycles in half a second give 440 crossings, with a few to spare for the
        // ends.
        crossings += (recorded[i] < 0.0f) != (recorded[i + 2] < 0.0f);
    }
    // The sine's 0.5 is three decibels down on each side, about 0.354.
    EXPECT_NEAR(peak, 0.5f * 0.70710678f, 0.01f);
    EXPECT_NEAR(crossings, 440, 3) << "440 Hz over half a second";
}

}  // namespace
