/*
 * Exercises the layer's calls for sources, buffers, the listener and errors directly, without the
 * engine above it. A fresh context for each test makes ids start at 1, and source or buffer id n
 * sits at index n - 1 of the context's lists. Calls are judged by the error they leave and by what
 * the getters answer; where a getter hides the stored value, the test looks into the context's
 * records. No block is mixed here, so whatever the mixer would do, such as marking a queued buffer
 * as processed, is set by hand.
 */
#include "audio/layer/al.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace zorove_al;

namespace {

class AudioLayer : public testing::Test {
protected:
    void SetUp() override
    {
        context_ = alcCreateContext(nullptr);
        alcMakeContextCurrent(context_);
        // Reading the error clears it, so a test's first check sees nothing left from the setup.
        alGetError();
    }
    void TearDown() override
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }

    // The buffers share `samples_`, which is refilled on each call, so the tests look at ids and
    // frame counts and not at sample values. A frame is one 16-bit sample, hence `frames * 2`
    // bytes.
    int MonoBuffer(int frames)
    {
        samples_.assign(static_cast<size_t>(frames), 0);
        int id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, AL_FORMAT_MONO16, samples_.data(), frames * 2, 44100);
        return id;
    }
    int NewSource()
    {
        int id = 0;
        alGenSources(1, &id);
        return id;
    }
    float SourceFloat(int source, int param)
    {
        // The starting value shows through if the getter writes nothing; SourceInt does the same.
        float value = -1.0f;
        alGetSourcef(source, param, &value);
        return value;
    }
    int SourceInt(int source, int param)
    {
        int value = -1;
        alGetSourcei(source, param, &value);
        return value;
    }

    ALCcontext_struct* context_ = nullptr;
    std::vector<int16_t> samples_;
};

TEST_F(AudioLayer, DeletedSourcesComeBackMostRecentFirstWithTheirParameters)
{
    int ids[3];
    alGenSources(3, ids);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[2], 3);
    alSourcef(ids[0], AL_PITCH, 2.0f);
    // Ids 1 and 2 are freed in that order and handed out again as 2, then 1. With no freed id
    // left, the third request makes the new id 4.
    alDeleteSources(2, ids);
    int again[3];
    alGenSources(3, again);
    EXPECT_EQ(again[0], ids[1]);
    EXPECT_EQ(again[1], ids[0]);
    EXPECT_EQ(again[2], 4);
    // Deleting does not reset a source, so whoever gets a reused id also gets its old pitch until
    // they set their own.
    EXPECT_FLOAT_EQ(SourceFloat(ids[0], AL_PITCH), 2.0f);
}

TEST_F(AudioLayer, SourceFloatSettersCheckTheirRanges)
{
    // `stored` is what the getter answers afterwards: the given value if it was accepted, the
    // default if it was refused.
    struct Row {
        int param;
        float value;
        int error;
        float stored;
    };
    // Pitch 0 is the one row accepted but changed: it is raised to 0.001 without an error.
    // Not-a-number must be refused too, though it compares false with both ends of a range.
    const Row rows[] = {
        {AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},
        {AL_PITCH, -1.0f, AL_INVALID_VALUE, 1.0f},
        {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE, 360.0f},
        {AL_CONE_OUTER_ANGLE, 90.0f, AL_NO_ERROR, 90.0f},
        {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE, 0.0f},
        {AL_MAX_GAIN, 0.25f, AL_NO_ERROR, 0.25f},
        {AL_CONE_OUTER_GAIN, 0.5f, AL_NO_ERROR, 0.5f},
        {AL_REFERENCE_DISTANCE, -0.5f, AL_INVALID_VALUE, 1.0f},
        {AL_ROLLOFF_FACTOR, 3.0f, AL_NO_ERROR, 3.0f},
        {AL_SOURCE_DOPPLER_FACTOR, 2.0f, AL_INVALID_VALUE, 1.0f},
        {AL_SOURCE_DOPPLER_FACTOR, 0.5f, AL_NO_ERROR, 0.5f},
        {AL_PITCH, NAN, AL_INVALID_VALUE, 1.0f},
    };
    for (const Row& row : rows) {
        // A new source for each row, so that a refused value is seen against the untouched default
        // and not against an earlier row's result.
        int source = NewSource();
        alSourcef(source, row.param, row.value);
        EXPECT_EQ(alGetError(), row.error) << std::hex << row.param << " " << row.value;
        EXPECT_FLOAT_EQ(SourceFloat(source, row.param), row.stored) << std::hex << row.param;
    }
    // A buffer is an integer parameter; the float setter does not know it.
    alSourcef(NewSource(), AL_BUFFER, 1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(AudioLayer, GainTakesEffectOnlyAtTheNextMixedBlock)
{
    int source = NewSource();
    alSourcef(source, AL_GAIN, 0.5f);
    // The getter answers the gain in use, still 1, while the new one waits in `gainTarget` for a
    // mixed block.
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 1.0f);
    EXPECT_FLOAT_EQ(context_->sources[0]->gainTarget, 0.5f);
}

TEST_F(AudioLayer, OffsetsStopAtTheBufferEndAndReadZeroUnlessPlaying)
{
    int source = NewSource();
    alSourcef(source, AL_SAMPLE_OFFSET, 10.0f);
    EXPECT_EQ(context_->sources[0]->offset, 0u) << "no current buffer leaves the offset";
    alSourcei(source, AL_BUFFER, MonoBuffer(100));
    // 150 lies beyond the 100 frames and is cut to 100, the position just past the last frame.
    alSourcef(source, AL_SAMPLE_OFFSET, 150.0f);
    EXPECT_EQ(context_->sources[0]->offset, 100u);
    // 1e30 s x 44100 is far beyond what a 32-bit offset can hold, so the limit has to apply before
    // the conversion to an integer.
    alSourcef(source, AL_SEC_OFFSET, 1e30f);
    EXPECT_EQ(context_->sources[0]->offset, 100u);
    // The record holds 100, but a source that is not playing reports 0.
    EXPECT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), 0);
    // 0.001 s x 44100 = 44.1, stored as 44 whole samples. Play starts from there, and the position
    // in seconds reads back as 44 / 44100 and not as the 0.001 that was set.
    alSourcef(source, AL_SEC_OFFSET, 0.001f);
    alSourcePlay(source);
    EXPECT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), 44);
    EXPECT_NEAR(SourceFloat(source, AL_SEC_OFFSET), 44.0f / 44100.0f, 1e-7f);
}

TEST_F(AudioLayer, ABufferCannotBeSetOnAPlayingSource)
{
    int source = NewSource();
    int first = MonoBuffer(10);
    alSourcei(source, AL_BUFFER, first);
    alSourcePlay(source);
    // Refused because the source is playing; the first buffer stays in place. Once the source is
    // stopped, buffer 0 takes it off.
    alSourcei(source, AL_BUFFER, MonoBuffer(10));
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(context_->sources[0]->currentBuffer->id, first);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(SourceInt(source, AL_BUFFER), 0);
}

TEST_F(AudioLayer, QueuedBuffersUnqueueOldestFirstOnlyOnceProcessed)
{
    int source = NewSource();
    int buffers[2] = {MonoBuffer(10), MonoBuffer(10)};
    alSourceQueueBuffers(source, 2, buffers);
    alSourceQueueBuffers(source, 1, buffers);  // already queued: skipped
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(context_->sources[0]->currentBuffer->id, buffers[0]);
    // Stands in for a mixer that has finished the first buffer.
    context_->sources[0]->processedCount = 1;
    int out[2] = {0, 0};
    // Two are asked for and one is processed. The call fails as a whole, so the queue keeps both,
    // including the one that could have been taken.
    alSourceUnqueueBuffers(source, 2, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 2);
    // Stopping marks the whole queue as processed, which makes the same request succeed.
    alSourceStop(source);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_PROCESSED), 2);
    alSourceUnqueueBuffers(source, 2, out);
    EXPECT_EQ(out[0], buffers[0]);
    EXPECT_EQ(out[1], buffers[1]);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 0);
    // With the queue empty the source has no current buffer either.
    EXPECT_EQ(SourceInt(source, AL_BUFFER), 0);
}

TEST_F(AudioLayer, ABufferHeldByASourceCannotBeDeleted)
{
    // A buffer can be held in two ways, as the current one or in a queue, and either blocks its
    // deletion.
    int current = NewSource();
    int queued = NewSource();
    int held[2] = {MonoBuffer(4), MonoBuffer(4)};
    alSourcei(current, AL_BUFFER, held[0]);
    alSourceQueueBuffers(queued, 1, &held[1]);
    for (int id : held) {
        alDeleteBuffers(1, &id);
        EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
        EXPECT_TRUE(alIsBuffer(id));
    }
    // Letting go of the buffer is enough; the source itself need not be deleted.
    alSourcei(current, AL_BUFFER, 0);
    alDeleteBuffers(1, &held[0]);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FALSE(alIsBuffer(held[0]));
}

TEST_F(AudioLayer, BufferDataChecksFormatAndSize)
{
    uint8_t bytes[8] = {};
    struct Row {
        int format;
        int size;
        int error;
    };
    // A stereo 16-bit frame takes 4 bytes, so 6 bytes end in the middle of a frame. Four 16-bit
    // channels would fit into 8 bytes, but that format is not accepted. Size 0 is an error and not
    // an empty buffer.
    const Row rows[] = {
        {AL_FORMAT_QUAD16, 8, AL_INVALID_ENUM},
        {AL_FORMAT_STEREO16, 6, AL_INVALID_VALUE},
        {AL_FORMAT_MONO8, 0, AL_INVALID_VALUE},
        {0x4242, 8, AL_INVALID_ENUM},
        {AL_FORMAT_MONO_FLOAT32, 8, AL_NO_ERROR},
    };
    for (const Row& row : rows) {
        int id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, row.format, bytes, row.size, 22050);
        EXPECT_EQ(alGetError(), row.error) << std::hex << row.format;
    }
    // Id 0 means no buffer and cannot take data.
    alBufferData(0, AL_FORMAT_MONO8, bytes, 8, 22050);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    int bits = 0;
    // The five rows made ids 1 to 5, so 5 is the float buffer of the last row: 8 bytes at 32 bits
    // a sample are 2 frames.
    alGetBufferi(5, AL_BITS, &bits);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(context_->buffers[4]->frames, 2);
}

TEST_F(AudioLayer, GetErrorAnswersTheLastErrorThenNone)
{
    alListenerf(AL_GAIN, -1.0f);
    alDistanceModel(0xD009);
    // Read from the context, since alGetError would clear it before the next error arrives.
    EXPECT_EQ(context_->error, AL_INVALID_VALUE);
    alListener3f(AL_GAIN, 0, 0, 0);
    // The later error replaced the earlier one. Standard OpenAL keeps the first until it is read,
    // so code written for that sees a different answer here.
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioLayer, ListenerOrientationTakesAtThenUp)
{
    // The first three numbers are the direction faced, (1, 0, 0), and the last three are up, (0,
    // 0, 1); index 5 therefore lands in `listenerUp[2]`.
    const float orientation[6] = {1, 0, 0, 0, 0, 1};
    alListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(context_->listenerAt[0], 1.0f);
    EXPECT_EQ(context_->listenerUp[2], 1.0f);
    alDistanceModel(0xD008);
    EXPECT_EQ(context_->distanceModel, 0xD008);
}

TEST_F(AudioLayer, IntegerGettersSaturateTheLargestMaxDistance)
{
    int source = NewSource();
    // The default distance is a float too large for an int, and converting it unchecked would be
    // undefined, so the getter answers the largest int.
    EXPECT_EQ(SourceInt(source, AL_MAX_DISTANCE), INT32_MAX);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_TYPE), AL_UNDETERMINED);
    EXPECT_EQ(SourceInt(source, AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    alGetSourcei(source, AL_SOURCE_STATE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // `source` is just a place to write to here; the unknown id 99 is what fails.
    alGetSourcei(99, AL_SOURCE_STATE, &source);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(AudioLayer, PlayStampsTheAudioTickTimeAndCopiesThePlayMask)
{
    int source = NewSource();
    // The time must be set before the play, which copies it into the source. The value needs more
    // than 32 bits, so a narrower stamp would show.
    AL_SetAudioTickTime(123456789012);
    context_->playMask = 6;
    alSourcePlay(source);
    const ALsource_struct& record = *context_->sources[0];
    EXPECT_EQ(record.playStamp, 123456789012);
    EXPECT_EQ(record.listenerMask, 6);
    EXPECT_TRUE(record.firstBlock);
    EXPECT_EQ(record.state, AL_PLAYING);
    alSourcePause(source);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
}

}  // namespace
