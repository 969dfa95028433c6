// Sources: their parameters, states and buffer queues. Deleted source records are recycled with
// their id and parameters, most recently deleted first. A queue runs from its head (oldest) to its
// tail (newest) through the buffers' own links, so a buffer sits in at most one queue.
#include "audio/layer/al.h"
#include "audio/layer/al_lock.h"

#include <algorithm>
#include <climits>

namespace zorove_al {

namespace {

// Integer getters truncate floats such as the largest-float max distance, so out-of-range values
// saturate instead of converting undefinedly.
int SaturatingInt(float value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, lands here too
    // and becomes 0. The remaining values are at or below INT_MIN.
    if (!(value > static_cast<float>(INT_MIN))) {
        return value != value ? 0 : INT_MIN;
    }
    // INT_MAX has no exact float and rounds up to 2147483648, the first value an int cannot hold,
    // so the comparison must include equality.
    if (value >= static_cast<float>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

uint32_t OffsetWithin(const ALbuffer_struct& buffer, double frames)
{
    // The clamp happens in double, before the conversion, so a huge offset cannot overflow the
    // unsigned result. The upper limit is the frame count itself, one past the last frame. Callers
    // pass no negative values.
    return static_cast<uint32_t>(std::min(frames, static_cast<double>(buffer.frames)));
}

bool InRange(float value, float low, float high)
{
    // NaN fails both comparisons and so counts as out of range.
    return value >= low && value <= high;
}

bool PlayingOrPaused(const ALsource_struct& source)
{
    return source.state == AL_PLAYING || source.state == AL_PAUSED;
}

float SecondsOffset(const ALsource_struct& source)
{
    // The frequency test keeps the division below from dividing by zero. At 48000 Hz an offset of
    // 24000 frames reads as 0.5 seconds, and a source that is stopped or was never started reads
    // as 0.
    if (!PlayingOrPaused(source) || !source.currentBuffer || source.currentBuffer->frequency <= 0) {
        return 0.0f;
    }
    return static_cast<float>(source.offset) / static_cast<float>(source.currentBuffer->frequency);
}

float SampleOffset(const ALsource_struct& source)
{
    return PlayingOrPaused(source) ? static_cast<float>(source.offset) : 0.0f;
}

void SetVector(float* to, float x, float y, float z)
{
    to[0] = x;
    to[1] = y;
    to[2] = z;
}

// Stores an offset parameter; answers the error it raises.
int SetOffset(ALsource_struct* source, int param, float value)
{
    // The negated form rejects NaN along with negative values.
    if (!(value >= 0.0f)) {
        return AL_INVALID_VALUE;
    }
    // A byte offset is accepted without effect, and so is any offset while no buffer is current:
    // neither raises an error, and the value is not kept for a later buffer. Set the buffer before
    // the offset.
    if (param != AL_BYTE_OFFSET && source->currentBuffer) {
        // Seconds become frames through the buffer's own frequency: 1.5 seconds at 48000 Hz is
        // frame 72000, which OffsetWithin then cuts to the buffer's length.
        double frames = param == AL_SEC_OFFSET ? static_cast<double>(value) * source->currentBuffer->frequency : value;
        source->offset = OffsetWithin(*source->currentBuffer, frames);
    }
    return AL_NO_ERROR;
}

// Stores a float parameter; answers the error it raises.
int SetFloat(ALsource_struct* source, int param, float value)
{
    switch (param) {
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
        if (!InRange(value, 0.0f, 360.0f)) {
            return AL_INVALID_VALUE;
        }
        (param == AL_CONE_INNER_ANGLE ? source->coneInnerAngle : source->coneOuterAngle) = value;
        return AL_NO_ERROR;
    case AL_PITCH:
        if (!(value >= 0.0f)) {
            return AL_INVALID_VALUE;
        }
        // Zero is a legal argument but is stored as 0.001, so the stored pitch stays above zero
        // and reads back as 0.001.
        source->pitch = std::max(value, 0.001f);
        return AL_NO_ERROR;
    case AL_GAIN:
        if (!(value >= 0.0f)) {
            return AL_INVALID_VALUE;
        }
        // Only the target is set here, while GetFloat reads the gain field, so reading AL_GAIN
        // straight after setting it need not give the new value.
        source->gainTarget = value;
        return AL_NO_ERROR;
    case AL_MIN_GAIN:
    case AL_MAX_GAIN:
    case AL_CONE_OUTER_GAIN:
    case AL_SOURCE_DOPPLER_FACTOR:
        // These four share the range 0 to 1, so a maximum gain above 1 is refused and the old
        // value stays.
        if (!InRange(value, 0.0f, 1.0f)) {
            return AL_INVALID_VALUE;
        }
        (param == AL_MIN_GAIN           ? source->minGain
         : param == AL_MAX_GAIN         ? source->maxGain
         : param == AL_CONE_OUTER_GAIN ? source->coneOuterGain
                                        : source->dopplerFactor) = value;
        return AL_NO_ERROR;
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE:
        if (!(value >= 0.0f)) {
            return AL_INVALID_VALUE;
        }
        (param == AL_REFERENCE_DISTANCE ? source->referenceDistance
         : param == AL_ROLLOFF_FACTOR   ? source->rolloffFactor
                                        : source->maxDistance) = value;
        return AL_NO_ERROR;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET:
        return SetOffset(source, param, value);
    default:
        return AL_INVALID_ENUM;
    }
}

// A float parameter's value for the getters; false for an unknown param.
bool GetFloat(const ALsource_struct& source, int param, float* value)
{
    switch (param) {
    case AL_CONE_INNER_ANGLE: *value = source.coneInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: *value = source.coneOuterAngle; return true;
    case AL_PITCH: *value = source.pitch; return true;
    case AL_GAIN: *value = source.gain; return true;
    case AL_MIN_GAIN: *value = source.minGain; return true;
    case AL_MAX_GAIN: *value = source.maxGain; return true;
    case AL_REFERENCE_DISTANCE: *value = source.referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: *value = source.rolloffFactor; return true;
    case AL_CONE_OUTER_GAIN: *value = source.coneOuterGain; return true;
    case AL_MAX_DISTANCE: *value = source.maxDistance; return true;
    case AL_SOURCE_DOPPLER_FACTOR: *value = source.dopplerFactor; return true;
    case AL_SEC_OFFSET: *value = SecondsOffset(source); return true;
    case AL_SAMPLE_OFFSET: *value = SampleOffset(source); return true;
    case AL_BYTE_OFFSET: *value = 0.0f; return true;
    default: return false;
    }
}

// An integer parameter's value for alGetSourcei; false for an unknown param.
bool GetInt(const ALsource_struct& source, int param, int* value)
{
    switch (param) {
    case AL_SOURCE_RELATIVE: *value = source.relative; return true;
    case AL_LOOPING: *value = source.looping; return true;
    // Answers only whether a buffer is current, as 1 or 0, and not the buffer's id.
    case AL_BUFFER: *value = source.currentBuffer ? 1 : 0; return true;
    case AL_SOURCE_STATE: *value = source.state; return true;
    case AL_BUFFERS_QUEUED: *value = source.queuedCount; return true;
    case AL_BUFFERS_PROCESSED: *value = source.processedCount; return true;
    case AL_SOURCE_TYPE: *value = source.sourceType; return true;
    case AL_DISTANCE_MODEL: *value = source.distanceModel; return true;
    // These parameters are held or computed as floats and lose their fraction here: an offset of
    // 0.75 seconds reads as 0. Pitch and the gains are not in the list, so alGetSourcei raises
    // AL_INVALID_ENUM for them.
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE:
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET:
    case AL_SOURCE_DOPPLER_FACTOR: {
        float real = 0.0f;
        GetFloat(source, param, &real);
        *value = SaturatingInt(real);
        return true;
    }
    default: return false;
    }
}

// Makes a buffer current without touching the queue's links or queuedCount. An id that matches no
// buffer acts like 0 and clears the current buffer.
void SetCurrentBuffer(ALCcontext_struct* context, ALsource_struct* source, int bufferId)
{
    ALbuffer_struct* buffer = bufferId == 0 ? nullptr : AL_FindBuffer(context, bufferId);
    source->currentBuffer = buffer;
    if (buffer) {
        source->offset = static_cast<uint32_t>(buffer->loopStart);
    } else {
        // Clearing forgets how many buffers were processed but leaves them queued. Unqueue them
        // before the clear, because afterwards alSourceUnqueueBuffers refuses until the processed
        // count rises again, as alSourceStop makes it do.
        source->processedCount = 0;
        source->offset = 0;
    }
}

// Appends at the tail. The buffer must not be in any queue yet, since its two links are
// overwritten; alSourceQueueBuffers checks this.
void Enqueue(ALsource_struct* source, ALbuffer_struct* buffer)
{
    buffer->older = source->queueTail;
    buffer->newer = nullptr;
    if (source->queueTail) {
        source->queueTail->newer = buffer;
    } else {
        source->queueHead = buffer;
    }
    source->queueTail = buffer;
    ++source->queuedCount;
    // A source without a current buffer takes the oldest one queued, which is the new buffer only
    // if the queue was empty. A buffer that is already current stays so.
    if (!source->currentBuffer) {
        source->currentBuffer = source->queueHead;
    }
}

// Takes the oldest buffer off the queue, which must not be empty because the head is read
// unchecked. The counts are left to alSourceUnqueueBuffers, which lowers them once for the whole
// batch.
ALbuffer_struct* Dequeue(ALsource_struct* source)
{
    ALbuffer_struct* buffer = source->queueHead;
    source->queueHead = buffer->newer;
    if (source->queueHead) {
        source->queueHead->older = nullptr;
    } else {
        source->queueTail = nullptr;
    }
    // Its older link is already null, as it was the head, so clearing this one leaves the buffer
    // with no tie to the queue.
    buffer->newer = nullptr;
    // A current pointer left behind would keep the buffer counted as held, and alDeleteBuffers
    // would refuse it although it had been unqueued.
    if (source->currentBuffer == buffer) {
        source->currentBuffer = nullptr;
    }
    return buffer;
}

// A source's value under the context lock, with the errors of a missing out-pointer, source or
// parameter.
template <typename T>
void GetSourceValue(int id, int param, T* value, bool (*get)(const ALsource_struct&, int, T*))
{
    // The lock spans both the lookup and the read, so the source cannot be deleted or changed
    // between them. Without a context the out-value is left untouched, so callers should
    // initialise it.
    ContextLock held;
    if (!held) {
        return;
    }
    const ALsource_struct* source = AL_FindSource(held.get(), id);
    if (!value) {
        AL_SetError(AL_INVALID_VALUE);
    } else if (!source) {
        AL_SetError(AL_INVALID_NAME);
    } else if (!get(*source, param, value)) {
        AL_SetError(AL_INVALID_ENUM);
    }
}

}  // namespace

ALsource_struct* AL_FindSource(ALCcontext_struct* context, int id)
{
    // Searches live sources only. The id of a deleted source finds nothing until alGenSources
    // hands that record out again.
    for (const auto& source : context->sources) {
        if (source->id == id) {
            return source.get();
        }
    }
    return nullptr;
}

void alGenSources(int n, int* ids)
{
    ContextLock held;
    if (!held) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<ALsource_struct> source;
        if (held->freeSources.empty()) {
            source = std::make_unique<ALsource_struct>();
            source->id = held->nextSourceId++;
        } else {
            // Taking from the back gives the latest deletion first: after deleting 5 and then 7,
            // the next two sources are 7 and 5. The record returns as it was left, so a caller
            // wanting default parameters must set them.
            source = std::move(held->freeSources.back());
            held->freeSources.pop_back();
        }
        ids[i] = source->id;
        held->sources.push_back(std::move(source));
    }
    // Room for every record, live or deleted, lets the mix list hold each source once without
    // reallocating. The sum does not change when sources move between the two lists.
    held->mixList.reserve(held->sources.size() + held->freeSources.size());
}

void alDeleteSources(int n, const int* ids)
{
    ContextLock held;
    if (!held) {
        return;
    }
    auto& sources = held->sources;
    for (int i = 0; i < n; ++i) {
        auto found = std::find_if(sources.begin(), sources.end(), [id = ids[i]](const auto& s) { return s->id == id; });
        if (found != sources.end()) {
            // Only ownership moves, so the record keeps its address, state, queue and current
            // buffer. Nothing is stopped or detached here: its buffers stay undeletable until they
            // are released, which Audio_FreeSources does for the current buffer by setting
            // AL_BUFFER to 0 first.
            held->freeSources.push_back(std::move(*found));
            sources.erase(found);
        }
    }
}

void alSourcePlay(int id)
{
    ContextLock held;
    if (ALsource_struct* source = held ? AL_FindSource(held.get(), id) : nullptr) {
        // The offset and the queue counts are left alone, so a paused source goes on from its
        // stored offset and an offset set before the call is kept.
        source->state = AL_PLAYING;
        // The mask is copied at the start, so a later alSetPlayMask does not reach sources already
        // playing. A mask set with alSourceSetMask is overwritten here and has to be set after the
        // play call.
        source->listenerMask = held->playMask;
        // This is the time of the latest audio tick, not of the call, so sources started between
        // two ticks carry the same stamp.
        source->playStamp = AL_AudioTickTime();
        source->firstBlock = true;
        source->framesToMix = 0;
    }
}

void alSourcePause(int id)
{
    ContextLock held;
    if (ALsource_struct* source = held ? AL_FindSource(held.get(), id) : nullptr) {
        // Offset, queue and counts stay as they are for a later alSourcePlay. A paused source
        // still refuses a change of AL_BUFFER.
        source->state = AL_PAUSED;
    }
}

void alSourceStop(int id)
{
    ContextLock held;
    if (ALsource_struct* source = held ? AL_FindSource(held.get(), id) : nullptr) {
        // Stopping counts the whole queue as processed, so every buffer can then be unqueued: with
        // 3 queued and 1 processed, the processed count becomes 3.
        source->processedCount = source->queuedCount;
        source->state = AL_STOPPED;
    }
}

void alSourceQueueBuffers(int id, int n, const int* bufferIds)
{
    ContextLock held;
    ALsource_struct* source = held ? AL_FindSource(held.get(), id) : nullptr;
    if (!source) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        // The id 0 and unknown ids are skipped without an error, and the rest of the list is still
        // queued. An id repeated in the list is queued once, since its second mention is already
        // found in the queue.
        ALbuffer_struct* buffer = bufferIds[i] == 0 ? nullptr : AL_FindBuffer(held.get(), bufferIds[i]);
        // A buffer already in a queue would have its links rewritten and both queues broken.
        if (buffer && !AL_BufferInQueue(held.get(), buffer)) {
            Enqueue(source, buffer);
        }
    }
}

void alSourceUnqueueBuffers(int id, int n, int* bufferIds)
{
    ContextLock held;
    ALsource_struct* source = held ? AL_FindSource(held.get(), id) : nullptr;
    if (!source || n <= 0) {
        return;
    }
    // All or nothing: asking for 3 buffers when 2 are processed raises the error and removes none.
    // The queued count is tested as well because Dequeue needs a buffer to take on every pass.
    if (source->processedCount < n || source->queuedCount < n) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    for (int i = 0; i < n; ++i) {
        // Buffers leave oldest first, so the ids come back in the order they were queued. The
        // caller's array needs room for n of them.
        bufferIds[i] = Dequeue(source)->id;
    }
    source->queuedCount -= n;
    source->processedCount -= n;
}

void alSourcef(int id, int param, float value)
{
    ContextLock held;
    ALsource_struct* source = held ? AL_FindSource(held.get(), id) : nullptr;
    if (!source) {
        return;
    }
    // A refused value leaves the source's parameter as it was, since SetFloat checks before it
    // stores.
    if (int error = SetFloat(source, param, value); error != AL_NO_ERROR) {
        AL_SetError(error);
    }
}

void alSourcei(int id, int param, int value)
{
    ContextLock held;
    ALsource_struct* source = held ? AL_FindSource(held.get(), id) : nullptr;
    if (!source) {
        return;
    }
    switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        // Only 0 and 1 are valid, unlike AL_SOURCE_NO_SPATIALISATION below, where any value other
        // than 0 turns the setting on.
        if (value != 0 && value != 1) {
            AL_SetError(AL_INVALID_VALUE);
            return;
        }
        (param == AL_LOOPING ? source->looping : source->relative) = value == 1;
        return;
    case AL_BUFFER:
        // The buffer of a playing or paused source cannot be replaced, not even cleared with 0, so
        // callers stop the source first.
        if (source->state != AL_STOPPED && source->state != AL_INITIAL) {
            AL_SetError(AL_INVALID_VALUE);
            return;
        }
        SetCurrentBuffer(held.get(), source, value);
        return;
    case AL_DISTANCE_MODEL:
        source->distanceModel = value;
        return;
    case AL_SOURCE_NO_SPATIALISATION:
        source->noSpatialisation = value != 0;
        return;
    default:
        AL_SetError(AL_INVALID_ENUM);
    }
}

void alSource3f(int id, int param, float x, float y, float z)
{
    ContextLock held;
    ALsource_struct* source = held ? AL_FindSource(held.get(), id) : nullptr;
    if (!source) {
        return;
    }
    if (param == AL_POSITION) {
        SetVector(source->position, x, y, z);
    } else if (param == AL_DIRECTION) {
        SetVector(source->direction, x, y, z);
    } else if (param == AL_VELOCITY) {
        SetVector(source->velocity, x, y, z);
    } else {
        AL_SetError(AL_INVALID_ENUM);
    }
}

void alGetSourcef(int id, int param, float* value) { GetSourceValue(id, param, value, GetFloat); }

void alGetSourcei(int id, int param, int* value) { GetSourceValue(id, param, value, GetInt); }

void alSourceSetMask(int id, int mask)
{
    ContextLock held;
    if (ALsource_struct* source = held ? AL_FindSource(held.get(), id) : nullptr) {
        // Holds only until the next alSourcePlay, which replaces it with the context's play mask.
        source->listenerMask = mask;
    }
}

void alSourceSetBus(int id, AudioBus* bus)
{
    ContextLock held;
    if (ALsource_struct* source = held ? AL_FindSource(held.get(), id) : nullptr) {
        // The source keeps the bare pointer, and so does its record after deletion. Before a bus
        // goes away, AL_ReplaceSourceBus has to move its sources elsewhere.
        source->bus = bus;
    }
}

void AL_ReplaceSourceBus(const AudioBus* from, AudioBus* to)
{
    ContextLock held;
    if (!held) {
        return;
    }
    // Deleted records keep their bus and are reused by alGenSources, so skipping them would let a
    // new source start out on the replaced bus.
    for (auto* list : {&held->sources, &held->freeSources}) {
        for (const auto& source : *list) {
            if (source->bus == from) {
                source->bus = to;
            }
        }
    }
}

}  // namespace zorove_al
