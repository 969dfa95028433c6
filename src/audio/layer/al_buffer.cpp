// Buffers: records that refer to sample memory in place (never copied), and the sample formats.
// A buffer a source still holds, as current or queued, cannot be deleted: the mixer would read
// freed memory.
#include "audio/layer/al.h"
#include "audio/layer/al_lock.h"
#include "core/memory/memory_manager.h"

#include <algorithm>

namespace zorove_al {

namespace {

// One sample format. bytesPerSample counts a single channel, so a whole frame takes bytesPerSample
// * channels bytes. acceptedByBufferData separates the formats alBufferData stores from those
// known only to the size and channel lookups.
struct FormatRow {
    int format;
    int bytesPerSample;
    int channels;
    bool acceptedByBufferData;
};

// A format missing here has size 0 and 0 channels in the lookups. A row marked false still answers
// those lookups, but alBufferData refuses it with AL_INVALID_ENUM.
constexpr FormatRow kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1, true},
    {AL_FORMAT_MONO16, 2, 1, true},
    {AL_FORMAT_STEREO8, 1, 2, true},
    {AL_FORMAT_STEREO16, 2, 2, true},
    {AL_FORMAT_QUAD8, 1, 4, false},
    {AL_FORMAT_QUAD16, 2, 4, false},
    {AL_FORMAT_QUAD32, 4, 4, false},
    {AL_FORMAT_51CHN8, 1, 6, false},
    {AL_FORMAT_51CHN16, 2, 6, false},
    {AL_FORMAT_51CHN32, 4, 6, false},
    {AL_FORMAT_61CHN8, 1, 7, false},
    {AL_FORMAT_61CHN16, 2, 7, false},
    {AL_FORMAT_61CHN32, 4, 7, false},
    {AL_FORMAT_71CHN8, 1, 8, false},
    {AL_FORMAT_71CHN16, 2, 8, false},
    {AL_FORMAT_71CHN32, 4, 8, false},
    {AL_FORMAT_QUAD8_LOKI, 1, 4, false},
    {AL_FORMAT_QUAD16_LOKI, 2, 4, false},
    {AL_FORMAT_MONO_FLOAT32, 4, 1, true},
    {AL_FORMAT_STEREO_FLOAT32, 4, 2, true},
    {AL_FORMAT_MONO_DOUBLE_EXT, 8, 1, true},
    {AL_FORMAT_STEREO_DOUBLE_EXT, 8, 2, true},
};

// Answers null for a format that has no row, so callers test the result before reading it.
const FormatRow* FindFormat(int format)
{
    for (const FormatRow& row : kFormats) {
        if (row.format == format) {
            return &row;
        }
    }
    return nullptr;
}

// Follows the links stored in the buffers themselves, oldest to newest, so the caller must hold
// the context lock to keep the queue from changing during the walk.
bool QueueHolds(const ALsource_struct& source, const ALbuffer_struct* buffer)
{
    for (const ALbuffer_struct* queued = source.queueHead; queued; queued = queued->newer) {
        if (queued == buffer) {
            return true;
        }
    }
    return false;
}

using SourceList = std::vector<std::unique_ptr<ALsource_struct>>;

bool AnySource(const ALCcontext_struct& context, auto test)
{
    // Deleted sources count as well: their records keep their queue and current buffer and come
    // back into use through alGenSources, so a buffer they point at must stay alive.
    auto matches = [&test](const SourceList& list) { return std::any_of(list.begin(), list.end(), test); };
    return matches(context.sources) || matches(context.freeSources);
}

bool HeldBySource(const ALCcontext_struct& context, const ALbuffer_struct* buffer)
{
    // The current buffer is tested apart from the queue because alSourcei with AL_BUFFER makes a
    // buffer current without queueing it.
    return AnySource(context, [buffer](const auto& source) {
        return source->currentBuffer == buffer || QueueHolds(*source, buffer);
    });
}

// Relies on alBufferData having checked the format and size: an unknown format would give a frame
// size of 0 and a division by zero. For stereo 16-bit data of 4096 bytes, frameSize is 2 * 2 = 4
// and frames is 1024.
void ALbuffer_SetData(ALbuffer_struct* buffer, int format, const void* data, int size, int frequency)
{
    buffer->data = static_cast<const uint8_t*>(data);
    buffer->size = size;
    buffer->format = format;
    buffer->frequency = frequency;
    buffer->frameSize = FormatBytesPerSample(format) * FormatChannels(format);
    buffer->frames = size / buffer->frameSize;
    // A loop start kept from earlier data could lie past the end of the new data, and
    // SetCurrentBuffer begins playback there.
    buffer->loopStart = 0;
}

}  // namespace

ALbuffer_struct::~ALbuffer_struct()
{
    // Only memory handed over through alBufferOwnData is freed here, so such memory must come from
    // the memory manager. Other sample data stays with whoever supplied it.
    if (ownsData) {
        MemoryManager_Free(const_cast<uint8_t*>(data));
    }
}

int FormatBytesPerSample(int format)
{
    const FormatRow* row = FindFormat(format);
    return row ? row->bytesPerSample : 0;
}

int FormatChannels(int format)
{
    const FormatRow* row = FindFormat(format);
    return row ? row->channels : 0;
}

// Looks at queues only, unlike HeldBySource: a buffer that is merely current on some source does
// not use its links and may still be queued.
bool AL_BufferInQueue(const ALCcontext_struct* context, const ALbuffer_struct* buffer)
{
    return AnySource(*context, [buffer](const auto& source) { return QueueHolds(*source, buffer); });
}

ALbuffer_struct* AL_FindBuffer(ALCcontext_struct* context, int id)
{
    for (const auto& buffer : context->buffers) {
        if (buffer->id == id) {
            return buffer.get();
        }
    }
    return nullptr;
}

void alGenBuffers(int n, int* ids)
{
    ContextLock held;
    if (!held) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        auto buffer = std::make_unique<ALbuffer_struct>();
        // Ids count upwards and are not reused after deletion, unlike source ids, so the id of a
        // deleted buffer does not come to name a newer one.
        buffer->id = held->nextBufferId++;
        ids[i] = buffer->id;
        held->buffers.push_back(std::move(buffer));
    }
}

void alDeleteBuffers(int n, const int* ids)
{
    ContextLock held;
    if (!held) {
        return;
    }
    // All ids are checked before anything is deleted, so one held buffer leaves the whole list
    // intact. With ids 3 and 4 where 4 is still queued, 3 survives too.
    for (int i = 0; i < n; ++i) {
        const ALbuffer_struct* buffer = AL_FindBuffer(held.get(), ids[i]);
        if (buffer && HeldBySource(*held.get(), buffer)) {
            AL_SetError(AL_INVALID_OPERATION);
            return;
        }
    }
    for (int i = 0; i < n; ++i) {
        auto& buffers = held->buffers;
        // The search runs afresh for each id, so an unknown id, or the second mention of a
        // repeated one, finds nothing and is skipped without an error.
        auto found = std::find_if(buffers.begin(), buffers.end(), [id = ids[i]](const auto& b) { return b->id == id; });
        if (found != buffers.end()) {
            buffers.erase(found);
        }
    }
}

void alBufferData(int id, int format, const void* data, int size, int frequency)
{
    ContextLock held;
    if (!held) {
        return;
    }
    ALbuffer_struct* buffer = id == 0 ? nullptr : AL_FindBuffer(held.get(), id);
    const FormatRow* row = FindFormat(format);
    if (!buffer || size <= 0) {
        AL_SetError(AL_INVALID_VALUE);
    } else if (!row || !row->acceptedByBufferData) {
        // This test comes before the size test, which reads the row and so needs one to exist.
        AL_SetError(AL_INVALID_ENUM);
    } else if (size % (row->bytesPerSample * row->channels) != 0) {
        // The data must be whole frames. Stereo 16-bit data of 10 bytes fails, since 10 % 4 leaves
        // 2, while 12 bytes make 3 frames.
        AL_SetError(AL_INVALID_VALUE);
    } else {
        ALbuffer_SetData(buffer, format, data, size, frequency);
    }
}

void alGetBufferi(int id, int param, int* value)
{
    ContextLock held;
    if (!held) {
        return;
    }
    const ALbuffer_struct* buffer = AL_FindBuffer(held.get(), id);
    // The out-pointer is tested first, so a null pointer together with an unknown id raises
    // AL_INVALID_VALUE and not AL_INVALID_NAME.
    if (!value) {
        AL_SetError(AL_INVALID_VALUE);
    } else if (!buffer) {
        AL_SetError(AL_INVALID_NAME);
    } else if (param == AL_FREQUENCY) {
        *value = buffer->frequency;
    } else if (param == AL_BITS) {
        *value = FormatBytesPerSample(buffer->format) * 8;
    } else if (param == AL_CHANNELS) {
        *value = FormatChannels(buffer->format);
    } else if (param == AL_SIZE) {
        *value = buffer->size;
    } else {
        AL_SetError(AL_INVALID_ENUM);
    }
}

bool alIsBuffer(int id)
{
    ContextLock held;
    return held && id != 0 && AL_FindBuffer(held.get(), id) != nullptr;
}

void alBufferOwnData(int id)
{
    ContextLock held;
    if (ALbuffer_struct* buffer = held ? AL_FindBuffer(held.get(), id) : nullptr) {
        // From here on the buffer's destructor frees the data, whether through alDeleteBuffers or
        // the end of the context, so the caller must not free it as well.
        buffer->ownsData = true;
    }
}

void alBufferSetName(int id, const char* name)
{
    ContextLock held;
    if (ALbuffer_struct* buffer = held ? AL_FindBuffer(held.get(), id) : nullptr) {
        buffer->debugName = name ? name : "";
    }
}

}  // namespace zorove_al
