// Recording on the dummy driver's capture endpoint: the device checks, one recorder per
// endpoint, the tick's delivery once more than a tenth of a second waits, and stopping.
#include "audio/engine/recording.h"
#include "core/runtime/startup_settings.h"
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "platform/system/thread.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records from the dummy driver, which offers one capture device at index 0. Devices must be
// enumerated before a recording starts; Audio_DeliverRecordings then turns waiting samples into a
// buffer and queues an async event whose map describes it. Events and buffers outlive a test, so
// both are cleared around each one.
class Recording : public ::testing::Test {
protected:
    void SetUp() override { AsyncEvents_Clear(); }
    void TearDown() override
    {
        // Captures and drops whatever freeing the recorders prints, to keep it out of the test
        // log.
        testing::internal::CaptureStdout();
        Audio_FreeRecordings();
        testing::internal::GetCapturedStdout();
        AsyncEvents_Clear();
        Buffer_FreeAll();
    }

    // Reads one number from a map, or -1 if the key is missing, which keeps a missing key apart
    // from a real 0. The lock is held until the value has been read, because the pair points into
    // the map.
    static double MapNumber(int map, const char* key)
    {
        DsMutexLock lock;
        RValue name{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        RValueInitConstString(&name, key);
        const DsMapPair* pair = DsMap_FromIndex(map)->Find(&name);
        RValueFree(&name);
        return pair ? pair->value.real : -1.0;
    }
};

TEST_F(Recording, OnlyDevicesOfTheLastEnumerationAreThere)
{
    testing::internal::CaptureStdout();
    ASSERT_EQ(Audio_EnumerateRecordingDevices(), 1);
    // Index 1 and index 2 are both refused, but with different messages: 2 is already out of
    // range, while 1 only has no device.
    EXPECT_EQ(Audio_StartRecording(1), -1);
    EXPECT_EQ(Audio_StartRecording(2), -1);
    EXPECT_EQ(Audio_GetRecorderInfo(1), -1);
    EXPECT_EQ(Audio_GetRecorderInfo(2), -1);
    EXPECT_EQ(Audio_StopRecording(0), -1);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("audio_start_recording: device 1 not available\n"), std::string::npos) << output;
    EXPECT_NE(output.find("audio_start_recording: device 2 out of range\n"), std::string::npos) << output;
    EXPECT_NE(output.find("audio_get_recorder_info: device 1 no longer attached\n"), std::string::npos) << output;
    EXPECT_NE(output.find("audio_get_recorder_info: device 2 not available\n"), std::string::npos) << output;
    EXPECT_NE(output.find("audio_stop_recording : recorder 0 is not currently recording\n"), std::string::npos) << output;
    const int info = Audio_GetRecorderInfo(0);
    ASSERT_GE(info, 0);
    EXPECT_EQ(MapNumber(info, "sample_rate"), 16000.0);
    EXPECT_EQ(MapNumber(info, "data_format"), 4.0);
}

TEST_F(Recording, ARecorderDeliversBuffersOfMoreThanATenthOfASecond)
{
    Audio_EnumerateRecordingDevices();
    ASSERT_EQ(Audio_StartRecording(0), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Audio_StartRecording(0), -1) << "already recording";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("device 0 already recording"), std::string::npos);
    static std::vector<std::vector<double>> events;
    events.clear();
    // Waits at least a second in all and stops at the first delivery, so exactly one event is
    // expected.
    for (int i = 0; i < 500 && events.empty(); ++i) {
        SleepMilliseconds(2);
        Audio_DeliverRecordings();
        AsyncEvents_Poll([](int32_t subtype, int32_t map) {
            if (subtype == 73) {
                // Copies the values out inside the callback, so the later checks do not need the
                // map.
                events.push_back({MapNumber(map, "buffer_id"), MapNumber(map, "channel_index"), MapNumber(map, "data_len")});
            }
        });
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][1], 0.0);
    const double bytes = events[0][2];
    // A tenth of a second at 16000 Hz is 1600 samples of two bytes, or 3200 bytes. Delivery needs
    // more than that, and an even count means no sample was split.
    EXPECT_GT(bytes, 3200.0);
    EXPECT_EQ(static_cast<int64_t>(bytes) % 2, 0);
    EXPECT_EQ(Audio_StopRecording(0), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Audio_StopRecording(0), -1);
    testing::internal::GetCapturedStdout();
}

}  // namespace
