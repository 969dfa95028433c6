/*
 * Mixes several Ogg streams sample by sample into one AL source, so that they cannot drift apart.
 * A thread calls Pass about every 16 ms; it takes the waiting command, and StartPlaying opens the
 * members and fills two blocks, after which Refill mixes a new block for each one the source has
 * finished. MixInto decodes a piece of one member and MixPCM adds it to the current block. The
 * mutex guards the command, the requested sounds, the flags and the position, while most decoding
 * and AL work happens outside it. Sounds added during play are not heard before the next start.
 */
#include "audio/streaming/sync_group.h"

#include "audio/engine/sound_asset.h"
#include "audio/layer/al.h"
#include "audio/streaming/ogg_audio.h"
#include "core/consoles/console.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <cstring>

using namespace zorove_al;

namespace {

constexpr int64_t kGroupPassMicroseconds = 16000;
// Two 16 KB blocks from the first 128-byte boundary.
constexpr size_t kMixMemoryBytes = 32895;
constexpr uintptr_t kBlockAlignment = 128;

uint32_t SyncThread(ThreadRecord* record)
{
    auto* group = reinterpret_cast<SSyncGroup*>(record->argument);
    int64_t passStart = MicrosecondClock();
    while (group->Pass()) {
        const int64_t wait = kGroupPassMicroseconds - (MicrosecondClock() - passStart);
        if (wait > 0) {
            SleepMicroseconds(wait, false);
        }
        passStart = MicrosecondClock();
    }
    return 0;
}

int GroupSourceState(int source)
{
    int state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

}  // namespace

bool SSyncGroup::Start(int perThread)
{
    memberCount = perThread;
    members = std::make_unique<SOggChannel[]>(static_cast<size_t>(perThread));
    for (int i = 0; i < perThread; ++i) {
        // Members get no source or voice of their own; the group's source plays the mix, and a
        // member serves for its stream and its decoding memory.
        members[i].Init(-1, -1);
    }
    mixMemory_ = std::make_unique<uint8_t[]>(kMixMemoryBytes);
    const uintptr_t start = reinterpret_cast<uintptr_t>(mixMemory_.get());
    // Rounds up to the next multiple of 128: 0x1010 becomes 0x1080. This skips 127 bytes at most,
    // and 127 + 32768 is the 32895 reserved.
    blocks_[0] = reinterpret_cast<int16_t*>((start + kBlockAlignment - 1) & ~(kBlockAlignment - 1));
    // The pointers count 16-bit samples, so half the byte size moves on by one whole block.
    blocks_[1] = blocks_[0] + kBlockBytes / 2;
    alGenSources(1, &source);
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcei(source, AL_DISTANCE_MODEL, 0);
    alSourcei(source, AL_SOURCE_NO_SPATIALISATION, 1);
    alGenBuffers(2, buffers);
    mutex = CriticalSectionCreate("OggMutex");
    // Has to be set before the thread is tried, because Stop returns at once without it and would
    // leave everything made above in place.
    started = true;
    running = true;
    threadStarted = ThreadStart(&thread, SyncThread, reinterpret_cast<uint64_t>(this), "Ogg Sync Thread",
                                ThreadPriority_BelowNormal);
    if (!threadStarted) {
        DebugConsolePrintf("Error %d creating ogg thread\n", static_cast<int>(thread.lastError));
        running = false;
        Stop();
    }
    return threadStarted;
}

void SSyncGroup::Stop()
{
    if (!started) {
        return;
    }
    {
        CriticalSectionLock lock(mutex);
        quit = true;
    }
    // The thread's last pass empties the source and closes the members, so the deletions below
    // must wait for it.
    if (threadStarted) {
        ThreadJoin(&thread);
        threadStarted = false;
    }
    // The kept messages are printed while the mutex that PrintErrors locks still exists.
    PrintErrors(index);
    alDeleteSources(1, &source);
    alDeleteBuffers(2, buffers);
    for (int i = 0; i < memberCount; ++i) {
        members[i].Free();
    }
    members.reset();
    mixMemory_.reset();
    CriticalSectionDelete(mutex);
    mutex = nullptr;
    started = false;
}

int SSyncGroup::AddSound(cAudio_Sound* sound)
{
    if (added >= memberCount) {
        DebugConsolePrintf("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    const int member = added++;
    CriticalSectionLock lock(mutex);
    SOggChannel& channel = members[member];
    channel.active = true;
    channel.command = OggCommand_Play;
    channel.startSeconds = 0.0f;
    channel.listenerMask = 1;
    channel.requestedSound = sound;
    return member;
}

void SSyncGroup::SetCommand(int value)
{
    CriticalSectionLock lock(mutex);
    // There is a single slot: a stop followed by a start before the next pass leaves just the
    // start.
    command = value;
}

int SSyncGroup::State()
{
    int pending = SyncCommand_None;
    {
        CriticalSectionLock lock(mutex);
        pending = command;
    }
    // A waiting command is answered as if it were already carried out, so a caller that has just
    // asked for a start sees 1 although nothing sounds yet.
    switch (pending) {
    case SyncCommand_Stop: return 0;
    case SyncCommand_Start:
    case SyncCommand_Resume: return 1;
    case SyncCommand_Pause: return 2;
    default: break;
    }
    const int state = GroupSourceState(source);
    return state == AL_PLAYING ? 1 : state == AL_PAUSED ? 2 : 0;
}

double SSyncGroup::TrackPosition()
{
    int64_t samples = 0;
    cAudio_Sound* first = nullptr;
    {
        CriticalSectionLock lock(mutex);
        samples = position;
        first = members[0].requestedSound;
    }
    float offset = 0.0f;
    alGetSourcef(source, AL_SAMPLE_OFFSET, &offset);
    // A rate below 1 means the sound's header has not been read yet. If it still has no rate
    // afterwards, 44100 is used, which also keeps the division below from dividing by zero.
    if (first && first->sampleRate < 1) {
        COggAudio::EnsureSoundInfo(first);
    }
    const int soundRate = first && first->sampleRate >= 1 ? first->sampleRate : 44100;
    // A position of 44100 with an offset of 22050 at a rate of 44100 gives 1.5 seconds.
    return (static_cast<double>(samples) + offset) / soundRate;
}

bool SSyncGroup::FlushErrors()
{
    PrintErrors(index);
    CriticalSectionLock lock(mutex);
    return failed;
}

bool SSyncGroup::Pass()
{
    int pending = SyncCommand_None;
    bool ending = false;
    {
        CriticalSectionLock lock(mutex);
        pending = command;
        ending = quit || failed;
        for (int i = 0; i < memberCount; ++i) {
            members[i].command = 0;
            members[i].sound = members[i].requestedSound;
        }
    }
    if (ending) {
        EmptySource();
        CloseMembers();
        running = false;
        return false;
    }
    // Taken before the command acts, and the refill decision below uses this older value. A pass
    // that pauses a playing source therefore still tops up its buffers, and one that resumes
    // leaves that to the next pass.
    const int state = GroupSourceState(source);
    bool refill = true;
    switch (pending) {
    case SyncCommand_Start:
        refill = false;
        if (state == AL_PLAYING) {
            ReportError("OggSyncThread already playing, ignoring new play request\n");
        } else if (!StartPlaying()) {
            // The `failed` flag set by StartPlaying makes the next pass clean up and end the
            // thread.
            return true;
        }
        break;
    case SyncCommand_Stop:
        EmptySource();
        // With no members in play the refill below is skipped, so the emptied source is not
        // started again. The member streams stay open until the next start or the end of the
        // thread.
        inPlay_ = 0;
        break;
    case SyncCommand_Pause:
        if (state == AL_PLAYING) {
            alSourcePause(source);
        }
        break;
    case SyncCommand_Resume:
        if (state == AL_PAUSED) {
            Ogg_PlaySource(source, 1);
        }
        break;
    default: break;
    }
    if (refill && inPlay_ > 0 && (state == AL_STOPPED || state == AL_PLAYING)) {
        Refill(state == AL_STOPPED);
    }
    CriticalSectionLock lock(mutex);
    // A different command posted during this pass is kept: if a stop arrives while a start is
    // still opening files, the next pass finds the stop.
    if (command == pending) {
        command = SyncCommand_None;
    }
    return true;
}

bool SSyncGroup::StartPlaying()
{
    EmptySource();
    // The two blocks lie back to back, so one call silences both; mixing adds to what is there and
    // needs zeros to begin with.
    std::memset(blocks_[0], 0, 2 * kBlockBytes);
    inPlay_ = 0;
    for (int i = 0; i < memberCount; ++i) {
        if (members[i].sound) {
            // One past the last member with a sound: sounds in slots 0 and 2 give 3, and the loops
            // step over slot 1.
            inPlay_ = i + 1;
        }
    }
    {
        CriticalSectionLock lock(mutex);
        for (int i = 0; i < added; ++i) {
            members[i].samplesPlayed = 0;
        }
        position = 0;
    }
    current_ = 0;
    for (int i = 0; i < inPlay_; ++i) {
        SOggChannel& member = members[i];
        if (!member.sound) {
            continue;
        }
        // Starting from the present gain makes the first block's ramp flat instead of a fade from
        // an older value.
        member.previousGain = member.sound->gain.Get();
        // A stop command leaves streams open, and Open would overwrite the decoder state of one
        // that was not closed.
        member.stream.Close();
        if (!member.Open(this)) {
            ReportError("failed to open stream file!");
            CriticalSectionLock lock(mutex);
            failed = true;
            return false;
        }
        {
            CriticalSectionLock lock(mutex);
            member.active = true;
            member.streamLength = ov_pcm_total(&member.stream.file, -1);
        }
        const vorbis_info* info = member.stream.Info();
        const int memberFormat = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        // Member 0 decides the format and rate that the other members have to match.
        if (i == 0) {
            format = memberFormat;
            rate = static_cast<int>(info->rate);
        } else if (memberFormat != format || static_cast<int>(info->rate) != rate) {
            // Added sample by sample, a mono member would run at twice the speed across a stereo
            // block, and a member of another rate would drift: it stays silent instead.
            ReportError("Sync group member %d does not match the group's format, not mixing it\n", i);
            member.stream.Close();
            member.state = OggState_Idle;
            CriticalSectionLock lock(mutex);
            member.active = false;
            continue;
        }
        member.state = looping ? OggState_Looping : OggState_Playing;
        member.consumed = 0;
        member.samplesPlayed = 0;
        if (MixInto(member) == 0) {
            member.stream.Close();
            member.state = OggState_Idle;
            CriticalSectionLock lock(mutex);
            member.active = false;
        }
    }
    UpdatePosition();
    alBufferData(buffers[0], format, blocks_[0], kBlockBytes, rate);
    // The loop above mixed each member's first piece into block 0; the second pieces go into block
    // 1.
    current_ = 1;
    MixChannels(inPlay_);
    alBufferData(buffers[1], format, blocks_[1], kBlockBytes, rate);
    alSourceQueueBuffers(source, 2, buffers);
    Ogg_PlaySource(source, 1);
    // The source was created with a gain of 0 and becomes audible here.
    alSourcef(source, AL_GAIN, 1.0f);
    // Block 0 heads the queue and is finished first, so the next refill has to begin with it.
    current_ = 0;
    return true;
}

void SSyncGroup::Refill(bool restart)
{
    int processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        int buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        std::memset(blocks_[current_], 0, kBlockBytes);
        MixChannels(inPlay_);
        alBufferData(buffer, format, blocks_[current_], kBlockBytes, rate);
        // Buffers come back in the order they were queued, so switching between the two blocks
        // keeps pace with them. A block is queued even when no member has data left, and the
        // source then plays silence until it is stopped.
        current_ ^= 1;
        alSourceQueueBuffers(source, 1, &buffer);
    }
    // The source stopped because both buffers ran out before this pass; `restarts` counts how
    // often that happened.
    if (restart) {
        Ogg_PlaySource(source, 1);
        ++restarts;
    }
}

void SSyncGroup::MixChannels(int count)
{
    for (int i = 0; i < count; ++i) {
        SOggChannel& member = members[i];
        if (!member.stream.open) {
            continue;
        }
        ++member.consumed;
        const ogg_int64_t tell = ov_pcm_tell(&member.stream.file);
        // Brings the decoder back to the count of samples mixed. A looping member of 100,000
        // samples that has just been read to its end tells 100,000 while its wrapped count is 0,
        // so it is sought to the start.
        if (tell != member.samplesPlayed && member.streamLength >= tell) {
            ov_pcm_seek(&member.stream.file, member.samplesPlayed);
        }
        // A member that gives nothing is closed and skipped from then on, while the others play
        // on.
        if (MixInto(member) == 0) {
            member.stream.Close();
            member.state = OggState_Idle;
            member.consumed = 0;
            CriticalSectionLock lock(mutex);
            member.active = false;
        }
    }
    UpdatePosition();
}

int SSyncGroup::MixInto(SOggChannel& member)
{
    if (!member.pcm) {
        return 0;
    }
    char* area = reinterpret_cast<char*>(member.pcm) + member.half * kOggHalfBytes;
    int gathered = 0;
    // A stream that yields nothing between two wraps would otherwise loop for ever.
    bool readSinceWrap = true;
    while (gathered < kOggHalfBytes) {
        int section = 0;
        const long got = ov_read(&member.stream.file, area + gathered, kOggHalfBytes - gathered, &section);
        if (got < 0) {
            ReportError("ov_read returned %d -> %s\n", static_cast<int>(got), OggErrorText(static_cast<int>(got)));
            member.half ^= 1;
            // The bytes gathered before the error are not mixed, and the 0 makes the caller close
            // this member.
            return 0;
        }
        if (got > 0) {
            gathered += static_cast<int>(got);
            readSinceWrap = true;
            continue;
        }
        // The length check also protects the remainder below from a division by zero.
        if (!looping || !readSinceWrap || member.streamLength <= 0) {
            break;
        }
        // At the end of a 100,000-sample stream the remainder is 0, which wraps to the start.
        const ogg_int64_t target = ov_pcm_tell(&member.stream.file) % member.streamLength;
        if (const int result = ov_pcm_seek(&member.stream.file, target); result != 0) {
            ReportError("ov_pcm_seek returned %d -> %s\n", result, OggErrorText(result));
            break;
        }
        readSinceWrap = false;
    }
    if (gathered > 0) {
        const float gain = member.sound ? member.sound->gain.Get() : 0.0f;
        MixPCM(reinterpret_cast<const int16_t*>(area), gathered, member.previousGain, gain);
        member.previousGain = gain;
        const int channels = std::max(member.stream.Info()->channels, 1);
        // Counted in frames: 16384 bytes are 4096 frames in stereo and 8192 in mono.
        member.samplesPlayed += gathered / (channels * 2);
        if (looping && member.streamLength > 0) {
            // Wrapped like the stream itself, so that MixChannels can compare it with the
            // decoder's position.
            member.samplesPlayed %= member.streamLength;
        }
    }
    member.half ^= 1;
    return gathered;
}

void SSyncGroup::MixPCM(const int16_t* samples, int bytes, float from, float to)
{
    int16_t* out = blocks_[current_];
    const int count = std::min(bytes, kBlockBytes) / 2;
    for (int i = 0; i < count; ++i) {
        // The gain moves in a straight line over the piece, since a jump between blocks would
        // click. From 1.0 to 0.5 over 8192 samples, sample 4096 gets 0.75, and the next piece
        // starts at exactly 0.5.
        const float gain = from + (to - from) * static_cast<float>(i) / static_cast<float>(count);
        const int sum = out[i] + static_cast<int>(static_cast<float>(samples[i]) * gain);
        // The sum is formed as an int and then limited: 30000 + 10000 becomes 32767 instead of
        // wrapping to a negative sample.
        out[i] = static_cast<int16_t>(std::clamp(sum, -32767, 32767));
    }
}

void SSyncGroup::UpdatePosition()
{
    CriticalSectionLock lock(mutex);
    int64_t played = 0;
    int64_t longest = 0;
    for (int i = 0; i < added; ++i) {
        // The member that has got furthest sets the position, so one that ended early does not
        // hold it back: counts of 50,000 and 80,000 give 80,000.
        played = std::max(played, members[i].samplesPlayed);
        longest = std::max(longest, members[i].streamLength);
    }
    position = std::min(played, longest);
}

void SSyncGroup::CloseMembers()
{
    CriticalSectionLock lock(mutex);
    for (int i = 0; i < memberCount; ++i) {
        members[i].stream.Close();
        // Members have -1 as their source; being idle makes the Stop inside Free return before it
        // would touch that source.
        members[i].state = OggState_Idle;
        members[i].consumed = 0;
        members[i].active = false;
    }
}

void SSyncGroup::EmptySource()
{
    alSourceStop(source);
    int processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    int retired[2] = {0, 0};
    // The count is limited to the two entries `retired` has room for.
    alSourceUnqueueBuffers(source, std::min(processed, 2), retired);
}
