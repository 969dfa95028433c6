/*
 * Draws two debug screens: the sources with their queued buffers, and one sync group with its
 * members. Both hold the context lock while they walk sources and buffers, so the queues cannot
 * change under them by code that takes the same lock. Drawing goes left to right by raising x
 * within a row and then down by one line height. Playback is only read, though the sync group
 * screen may load missing sound details.
 */
#include "audio/engine/audio_debug_view.h"

#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/al_lock.h"
#include "audio/streaming/ogg_audio.h"
#include "audio/streaming/sync_group.h"

#include <cstdio>
#include <string>

using namespace zorove_al;

namespace {

constexpr float kLeft = 10.0f;
constexpr float kTop = 100.0f;
constexpr uint32_t kOutline = 0x0FF00000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kMarker = 0xFFFF0000;
constexpr float kQueueWidth = 100.0f;
constexpr float kQueueSpacing = 105.0f;

// Longer text is cut to 255 characters and still terminated. The values go through a C variable
// argument list, so strings must be passed as c_str().
template <typename... Values>
std::string Text(const char* format, Values... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Zero doubles as the sign that a state gets no row: Audio_DrawDebug skips such sources, for
// example one in AL_INITIAL.
uint32_t RowColour(int state)
{
    switch (state) {
    case AL_PLAYING: return 0xFFFFFFFF;
    case AL_PAUSED: return 0xFF00FFFF;
    case AL_STOPPED: return 0xFF0000FF;
    default: return 0;
    }
}

bool SourceInUse(const ALsource_struct& source)
{
    // Source ids run one above voice indices, so source 1 belongs to voice 0. An id of 0 gives -1
    // and counts as not in use, as does an id past the last voice.
    const int voice = source.id - 1;
    return voice >= 0 && voice < Audio_VoiceCount() && Audio_GetVoice(voice)->active;
}

void DrawQueue(AudioDebugCanvas& canvas, const ALsource_struct& source, float x, float y, uint32_t colour)
{
    const float line = canvas.LineHeight();
    for (const ALbuffer_struct* buffer = source.queueHead; buffer; buffer = buffer->newer) {
        canvas.FillRect(x, y, kQueueWidth, line, colour);
        canvas.Print(x + 40.0f, y, kMarker, Text("%d", buffer->id).c_str());
        // The marker shows how far the current buffer has played: offset 11025 of 44100 frames
        // lands 25 pixels into the 100 pixel box. The test on frames also prevents a division by
        // zero.
        if (buffer == source.currentBuffer && buffer->frames > 0) {
            canvas.FillRect(x + static_cast<float>(source.offset) * kQueueWidth / static_cast<float>(buffer->frames), y, 1.0f,
                            line, kMarker);
        }
        x += kQueueSpacing;
    }
}

void DrawSourceRow(AudioDebugCanvas& canvas, const ALsource_struct& source, float y)
{
    const uint32_t colour = RowColour(source.state);
    // Column widths are measured from text, so the columns grow with the font.
    const float w3 = canvas.TextWidth("MMM");
    const float w5 = canvas.TextWidth("MMMMM");
    const float w8 = canvas.TextWidth("MMMMMMMM");
    const bool inUse = SourceInUse(source);
    // A source without an active voice shows -1 and "none", but its counts, offset and queue are
    // still drawn.
    const ALbuffer_struct* current = inUse ? source.currentBuffer : nullptr;
    float x = kLeft;
    canvas.PrintOutlined(x, y, kOutline, colour, Text("%d", source.id).c_str());
    x += w3;
    canvas.PrintOutlined(x, y, kOutline, colour, Text("%d", current ? current->id : -1).c_str());
    x += w3;
    canvas.PrintOutlined(x, y, kOutline, colour, Text("%d", source.processedCount).c_str());
    x += w3;
    canvas.PrintOutlined(x, y, kOutline, colour, Text("%d", source.queuedCount).c_str());
    x += w3;
    // The gain is printed as a whole number scaled by 65536, so 0.5 shows as 32768.
    canvas.PrintOutlined(x, y, kOutline, colour, Text("%d", static_cast<int>(source.gain * 65536.0f)).c_str());
    x += w5;
    const char* name = current && !current->debugName.empty() ? current->debugName.c_str() : "none";
    canvas.PrintOutlined(x, y, kOutline, colour, Text("%-10s", name).c_str());
    x += 2.0f * w8;
    canvas.PrintOutlined(x, y, kOutline, colour, Text("%08x", source.offset).c_str());
    x += w8;
    DrawQueue(canvas, source, x, y, colour);
}

uint32_t MemberColour(int sourceState, const cAudio_Sound* sound)
{
    // While playing, the colour also depends on the sound's own gain: above 0.01 gets one colour,
    // while a quieter or missing sound gets another.
    switch (sourceState) {
    case AL_INITIAL: return 0xFF00FFFF;
    case AL_PAUSED: return 0xFFFF0000;
    case AL_PLAYING: return sound && sound->gain.Get() > 0.01f ? 0xFF00FF00 : 0xFF0000FF;
    default: return 0xFFFF00FF;
    }
}

}  // namespace

void Audio_DrawDebug(AudioDebugCanvas& canvas)
{
    ContextLock held;
    // Without a context nothing is drawn, not even the titles.
    if (!held) {
        return;
    }
    const float line = canvas.LineHeight();
    canvas.PrintOutlined(kLeft, kTop, kOutline, kWhite, "Audio Debug!");
    canvas.PrintOutlined(kLeft, kTop + line, kOutline, kWhite, "Active Sources");
    float y = kTop + 2.0f * line;
    for (const auto& source : held->sources) {
        // y moves only for drawn rows, so skipped sources leave no gaps.
        if (RowColour(source->state) != 0) {
            DrawSourceRow(canvas, *source, y);
            y += line;
        }
    }
}

void Audio_DrawSyncGroupDebug(AudioDebugCanvas& canvas)
{
    const int index = COggAudio::DebugSyncGroup();
    const int count = COggAudio::SyncGroupSlots();
    SSyncGroup* group = COggAudio::GetSyncGroup(index);
    const float line = canvas.LineHeight();
    float y = kTop;
    if (!group) {
        canvas.PrintOutlined(kLeft, y, kOutline, kWhite, Text("Audio Sync Count %d", count).c_str());
        return;
    }
    canvas.PrintOutlined(kLeft, y, kOutline, kWhite,
                         Text("Audio Sync Count %d Debug %d, %d channels, %d fails", count, index, group->added,
                              group->restarts.load()).c_str());
    y += line;
    ContextLock held;
    // Searched for only when the lock found a context; without a source the screen ends after its
    // heading line.
    const ALsource_struct* source = held ? AL_FindSource(held.get(), group->source) : nullptr;
    if (!source) {
        return;
    }
    const int channels = group->format == AL_FORMAT_MONO16 ? 1 : 2;
    float x = kLeft;
    for (const ALbuffer_struct* buffer = source->queueHead; buffer; buffer = buffer->newer) {
        canvas.FillRect(x, y, kQueueWidth, line, kWhite);
        if (buffer == source->queueHead) {
            // Scales a frame offset to 100 pixels per 16384 bytes of 16-bit samples, two bytes per
            // channel. In stereo, offset 4096 gives 4096 * 200 * 2 / 16384 = 100, the right edge.
            canvas.FillRect(x + static_cast<float>(source->offset) * 200.0f * channels / 16384.0f, y, 1.0f, line, kMarker);
        }
        x += kQueueSpacing;
    }
    y += line;
    canvas.PrintOutlined(kLeft, y, kOutline, kWhite, Text("%d buffers queued", source->queuedCount).c_str());
    y += line;
    for (int i = 0; i < group->added; ++i) {
        const SOggChannel& member = group->members[i];
        int64_t streamLength = 0;
        int64_t position = 0;
        cAudio_Sound* sound = nullptr;
        {
            // The mutex covers just these copies, so the length and position belong together,
            // while the loading and drawing below run without it.
            CriticalSectionLock lock(group->mutex);
            streamLength = member.streamLength;
            position = group->position;
            sound = member.requestedSound;
        }
        // A sample rate below 1 means the sound's details are not known yet, so they are fetched
        // before being printed.
        if (sound && sound->sampleRate < 1) {
            COggAudio::EnsureSoundInfo(sound);
        }
        // A length of zero or less, or INT64_MAX, counts as no length: the position then prints as
        // 0 and the remainder never divides by zero. Otherwise it wraps, so position 250000 in a
        // stream of 100000 prints 50000.
        const int64_t length = streamLength > 0 && streamLength != INT64_MAX ? streamLength : 0;
        // All members share the source's state, so their colours can differ only through the gain
        // of their sounds while it plays.
        canvas.PrintOutlined(kLeft, y, kOutline, MemberColour(source->state, sound),
                             Text("Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
                                  sound ? sound->fileName.c_str() : "NULL",
                                  static_cast<long long>(sound ? sound->sampleCount : 0), sound ? sound->channels : 1,
                                  sound ? sound->sampleRate : 44100, static_cast<long long>(streamLength),
                                  static_cast<long long>(length > 0 ? position % length : 0))
                                 .c_str());
        y += line;
    }
}
