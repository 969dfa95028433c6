// Buffer sounds over binary buffers and play queues, mixed the way the output thread mixes: the
// lengths their slices make, the refusals, the binary buffer's use count, and the playback
// events a queue posts as its buffers are played or drained.
#include "audio/engine/runtime_sounds.h"
#include "core/builtins/builtin_function_table.h"
#include "script/code/function_lookup.h"
#include "core/streams/buffer_table.h"
#include "io/async/async_requests.h"
#include "io/buffers/buffer_builtins.h"
#include "core/runtime/startup_settings.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"

#include "constant_sound_mix.h"
#include "error_capture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <xmmintrin.h>

using namespace zorove_al;

namespace {

class RuntimeSounds : public ConstantSoundMix {
protected:
    void SetUp() override
    {
        ConstantSoundMix::SetUp();
        Startup.audio = true;
        AsyncEvents_Clear();
    }
    void TearDown() override
    {
        Audio_FreeRuntimeSounds();
        Buffer_FreeAll();
        AsyncEvents_Clear();
        ConstantSoundMix::TearDown();
    }

    // A fixed binary buffer of `size` bytes, each holding `fill`.
    static int Binary(int size, uint8_t fill = 0x40, int kind = BufferKind_Fixed)
    {
        const int index = Buffer_Create(size, kind, 1);
        std::memset(Buffer_Get(index)->data, fill, static_cast<size_t>(size));
        return index;
    }

    // The script's buffer_delete of a binary buffer; what it printed.
    static std::string DeleteBinary(int index)
    {
        if (Builtin_FindIndex("buffer_delete") < 0) Buffer_RegisterBuiltins();
        const char* name;
        BuiltinFn function;
        int32_t count;
        Function_GetEntry(Builtin_FindIndex("buffer_delete"), &name, &function, &count);
        RValue args[] = {RValue_Real(index)};
        RValue result = RValue_Real(0);
        const ErrorsShown shown;
        return ErrorsOf([&] { function(result, nullptr, nullptr, 1, args); });
    }

    // The playback events posted so far: "queue buffer shutdown" each.
    static std::vector<std::string> PlaybackEvents()
    {
        static std::vector<std::string> events;
        events.clear();
        AsyncEvents_Poll([](int32_t subtype, int32_t map) {
            if (subtype != 74) {
                return;
            }
            DsMutexLock lock;
            const CDS_Map* found = DsMap_FromIndex(map);
            std::string line;
            for (const char* key : {"queue_id", "buffer_id", "queue_shutdown"}) {
                RValue name{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
                RValueInitConstString(&name, key);
                const DsMapPair* pair = found->Find(&name);
                RValueFree(&name);
                line += (line.empty() ? "" : " ") + std::to_string(static_cast<int>(pair->value.real));
            }
            events.push_back(line);
        });
        return events;
    }
};

TEST_F(RuntimeSounds, ABufferSoundLastsAsLongAsItsSlice)
{
    struct Row {
        int type;
        int channels;
        int rate;
        int offset;
        int length;
        int size;
        float seconds;
    };
    const Row rows[] = {
        {1, 0, 8000, 100, 0, 1000, 900.0f / 8000.0f},  // length 0: the rest of the buffer
        {4, 1, 48000, 0, 192000, 192000, 1.0f},        // 16-bit stereo
        {1, 0, 48000, 0, 48000, 48000, 1.0f},          // 8-bit mono
        {1, 2, 4000, 0, 8000, 8000, 1.0f},             // the rate raised to 8000, 3-D as mono
        {4, 0, 96000, 0, 96000, 96000, 1.0f},          // the rate lowered to 48000
    };
    for (const Row& row : rows) {
        const int id = Audio_CreateBufferSound(Binary(row.size), row.type, row.rate, row.offset, row.length, row.channels);
        ASSERT_GE(id, kBufferSoundBase) << row.size;
        EXPECT_FLOAT_EQ(Audio_GetSoundLength(id), row.seconds) << row.size;
    }
}

TEST_F(RuntimeSounds, BadBuffersAndSlicesMakeNoSound)
{
    const int fixed = Binary(1000);
    const int grow = Binary(1000, 0, BufferKind_Grow);
    const int empty = Buffer_Create(0, BufferKind_Fixed, 1);
    EXPECT_EQ(Audio_CreateBufferSound(99, 1, 8000, 0, 0, 0), -1) << "no such buffer";
    EXPECT_EQ(Audio_CreateBufferSound(grow, 1, 8000, 0, 0, 0), -1) << "a grow buffer moves its bytes";
    EXPECT_EQ(Audio_CreateBufferSound(empty, 1, 8000, 0, 0, 0), -1);
    EXPECT_EQ(Audio_CreateBufferSound(fixed, 1, 8000, 600, 500, 0), -1) << "past the end";
    EXPECT_EQ(Audio_CreateBufferSound(fixed, 1, 8000, 0, -1, 0), -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Audio_CreateBufferSound(fixed, 4, 8000, 0, 999, 0), -1) << "half a sample";
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "audio_create_buffer_sound: can't create buffer from this data - please check the parameters"),
              std::string::npos);
    EXPECT_EQ(Buffer_Get(fixed)->asyncUsers, 0);
    EXPECT_EQ(Buffer_Get(grow)->asyncUsers, 0);
}

TEST_F(RuntimeSounds, ABufferSoundHoldsItsBufferUntilFreedOnce)
{
    const int binary = Binary(1000);
    const int id = Audio_CreateBufferSound(binary, 1, 8000, 0, 0, 0);
    EXPECT_EQ(Buffer_Get(binary)->asyncUsers, 1);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_EQ(Buffer_Get(binary)->asyncUsers, 0);
    EXPECT_EQ(Audio_FreeBufferSound(id), 0);
    EXPECT_EQ(Audio_CreateBufferSound(binary, 1, 8000, 0, 0, 0), id) << "the freed slot is taken again";
}

TEST_F(RuntimeSounds, AQueuePostsOneEventPerPlayedBufferThenNothing)
{
    const int queue = Audio_CreatePlayQueue(4, 48000, 0);
    ASSERT_EQ(queue, kQueueBase);
    const int buffers[] = {Binary(960), Binary(960), Binary(960)};
    int voiceId = -1;
    for (int buffer : buffers) {
        voiceId = Audio_QueueSound(queue, buffer, 0, 0);
    }
    ASSERT_GE(voiceId, kFirstVoiceId);
    AudioPlayParams params;
    params.InitPlain(queue, 1.0, false);
    Audio_PlaySound(params);
    float peak = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const std::vector<float> block = MixBlock(256);
        peak = std::max(peak, *std::max_element(block.begin(), block.end()));
    }
    EXPECT_GT(peak, 0.1f);
    Audio_TickQueues();
    const std::string ids[] = {std::to_string(buffers[0]), std::to_string(buffers[1]), std::to_string(buffers[2])};
    EXPECT_EQ(PlaybackEvents(), (std::vector<std::string>{"200000 " + ids[0] + " 0", "200000 " + ids[1] + " 0",
                                                          "200000 " + ids[2] + " 0"}));
    Audio_TickQueues();
    EXPECT_TRUE(PlaybackEvents().empty());
    for (int buffer : buffers) {
        EXPECT_EQ(Buffer_Get(buffer)->asyncUsers, 0) << "each played buffer sound is freed";
    }
}

TEST_F(RuntimeSounds, FreeingAQueueDrainsItsBuffersWithShutdownEvents)
{
    const int queue = Audio_CreatePlayQueue(1, 8000, 1);
    const int buffer = Binary(800);
    Audio_QueueSound(queue, buffer, 0, 400);
    Audio_QueueSound(queue, buffer, 400, 400);
    EXPECT_EQ(Buffer_Get(buffer)->asyncUsers, 2);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    const std::string line = "200000 " + std::to_string(buffer) + " 1";
    EXPECT_EQ(PlaybackEvents(), (std::vector<std::string>{line, line}));
    EXPECT_EQ(Buffer_Get(buffer)->asyncUsers, 0);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
    EXPECT_FALSE(Audio_Exists(queue));
}

TEST_F(RuntimeSounds, AQueueWhoseVoiceWentToAnotherSoundBindsANewOne)
{
    const int queue = Audio_CreatePlayQueue(4, 48000, 0);
    const int buffer = Binary(960);
    Audio_QueueSound(queue, buffer, 0, 0);
    AudioPlayParams params;
    params.InitPlain(queue, 1.0, false);
    Audio_PlaySound(params);
    MixBlock(1024);
    Audio_TickQueues();
    // The queue has played out: its stopped voice is the first free one for the next sound.
    params.InitPlain(0, 1.0, true);
    const int constant = Audio_PlaySound(params);
    ASSERT_EQ(Audio_FindVoice(constant), Audio_GetVoice(0));
    const int queueVoice = Audio_QueueSound(queue, buffer, 0, 0);
    EXPECT_NE(Audio_FindVoice(constant)->voiceId, queueVoice);
    EXPECT_GT(MixBlock(256)[0], 0.1f) << "the constant sound plays on, with no queue buffer on its source";
}

// A buffer sound freed while a queue's source holds it keeps its binary buffer in use until the
// queue gives the buffer back: the script's buffer_delete is refused meanwhile, so the mixer reads
// live bytes (under the address sanitizer, a use after free otherwise).
TEST_F(RuntimeSounds, AFreedQueuedBufferSoundWaitsForTheQueueToReleaseIt)
{
    const int queue = Audio_CreatePlayQueue(4, 48000, 0);
    const int binary = Binary(960);
    ASSERT_GE(Audio_QueueSound(queue, binary, 0, 0), kFirstVoiceId);
    const int queuedSound = kBufferSoundBase;  // the first buffer sound, made by the queue
    EXPECT_EQ(Audio_FreeBufferSound(queuedSound), 1);
    EXPECT_EQ(Audio_FreeBufferSound(queuedSound), 0) << "the id is free at once";
    EXPECT_TRUE(Mentions(DeleteBinary(binary), "Cannot delete buffer, it's in use by 1 others"));
    EXPECT_NE(Buffer_Get(binary), nullptr);
    AudioPlayParams params;
    params.InitPlain(queue, 1.0, false);
    Audio_PlaySound(params);
    EXPECT_GT(MixBlock(256)[0], 0.1f) << "the queued bytes play on";
    MixBlock(1024);
    Audio_TickQueues();
    EXPECT_EQ(PlaybackEvents(), (std::vector<std::string>{"200000 " + std::to_string(binary) + " 0"}));
    ASSERT_NE(Buffer_Get(binary), nullptr);
    EXPECT_EQ(Buffer_Get(binary)->asyncUsers, 0);
    EXPECT_EQ(Audio_CreateBufferSound(binary, 4, 48000, 0, 0, 0), queuedSound) << "the slot was free";
    EXPECT_EQ(Audio_FreeBufferSound(queuedSound), 1);
    EXPECT_EQ(DeleteBinary(binary), "");
    EXPECT_EQ(Buffer_Get(binary), nullptr);
}

TEST_F(RuntimeSounds, AQueueWithNoFreeVoiceKeepsNoBufferSound)
{
    AudioPlayParams params;
    params.InitPlain(0, 100.0, true);
    for (int i = 0; i < 8; ++i) {  // every source, at a priority the queue cannot steal from
        ASSERT_GE(Audio_PlaySound(params), kFirstVoiceId);
    }
    const int queue = Audio_CreatePlayQueue(4, 48000, 0);
    const int binary = Binary(960);
    EXPECT_EQ(Audio_QueueSound(queue, binary, 0, 0), -1);
    EXPECT_EQ(Buffer_Get(binary)->asyncUsers, 0);
    EXPECT_FALSE(Audio_Exists(kBufferSoundBase));
}

// The mixer flushes subnormals only while it mixes: the thread that called it keeps its own mode.
TEST_F(RuntimeSounds, MixingABlockLeavesTheCallersFloatingPointModeAsItWas)
{
    constexpr unsigned int kModeBits = ~0x3Fu;  // the exception flags below are sticky status
    const unsigned int before = _mm_getcsr();
    ASSERT_EQ(before & (_MM_FLUSH_ZERO_ON | 0x0040u), 0u) << "subnormals kept before";
    AudioPlayParams params;
    params.InitPlain(0, 1.0, true);
    Audio_PlaySound(params);
    EXPECT_GT(MixBlock(256)[0], 0.1f);
    EXPECT_EQ(_mm_getcsr() & kModeBits, before & kModeBits);
}

}  // namespace
