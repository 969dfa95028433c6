/*
 * Routes requests for streamed voices to the streaming threads and keeps the array of sync groups.
 * A source index alone decides the route: the remainder by the thread count picks the thread and
 * the quotient picks its channel. Play, stop and seek leave a command in the channel under the
 * thread's mutex, while pause and resume act on the audio source directly. Init must come before
 * any voice can stream, and Tick has to run regularly to release ended voices and remove failed
 * groups.
 */
#include "audio/streaming/ogg_audio.h"

#include "audio/engine/runtime_sounds.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "audio/engine/voice_table.h"
#include "audio/layer/al.h"
#include "audio/streaming/ogg_decode.h"
#include "audio/streaming/ogg_thread.h"
#include "audio/streaming/sync_group.h"
#include "core/consoles/console.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_files.h"
#include "platform/system/file_system.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace zorove_al;

namespace {

// The group array grows by this many empty slots whenever no slot is free.
constexpr int kSyncGroupGrowth = 8;
// The channels of one streaming thread when the engine made 128 sources.
constexpr int kDefaultChannelsPerThread = 32;

// Never destroyed, as every table of this file: the audio threads (mixing, streaming, sync
// groups, group loads, capture) may still read them while the process exits.
auto& threads = *new std::vector<std::unique_ptr<SOggThread>>();
// Zero until Init runs; CreateSyncGroup then falls back to the default above.
int channelsPerThread = 0;
bool handDriven = false;
auto& syncGroups = *new std::vector<std::unique_ptr<SSyncGroup>>();
int debugSyncGroup = -1;

// The group at an index while its thread runs; null otherwise.
SSyncGroup* Group(int group)
{
    // Indexes come from callers and may be stale or -1, so the range is checked before the slot,
    // which may itself be empty.
    if (group < 0 || group >= static_cast<int>(syncGroups.size())) {
        return nullptr;
    }
    SSyncGroup* found = syncGroups[static_cast<size_t>(group)].get();
    return found && found->started ? found : nullptr;
}

int ThreadCount()
{
    return static_cast<int>(threads.size());
}

// The thread serving a source index, started on first use; null when it cannot serve it.
SOggThread* StartedThread(int sourceIndex)
{
    // The test for no threads also protects the remainder below from a division by zero after
    // Shutdown.
    if (sourceIndex < 0 || threads.empty()) {
        return nullptr;
    }
    // Neighbouring sources land on different threads, which spreads the load: with four threads,
    // source 6 goes to thread 2 and ChannelOf gives it channel 1.
    SOggThread& thread = *threads[static_cast<size_t>(sourceIndex % ThreadCount())];
    if (!thread.started &&
        !thread.Start(sourceIndex % ThreadCount(), ThreadCount(), channelsPerThread, Audio_SourceCount())) {
        return nullptr;
    }
    return &thread;
}

// Null without a thread: once the streams have shut down there are no threads to divide among.
SOggChannel* ChannelOf(SOggThread* thread, int sourceIndex)
{
    if (thread == nullptr) return nullptr;
    const int channel = sourceIndex / ThreadCount();
    // A source index past what the thread's channels cover gets null, and callers treat that as a
    // voice that cannot stream.
    return channel < thread->channelCount ? &thread->channels[channel] : nullptr;
}

int StreamSourceState(int sourceIndex)
{
    // Preset so that the result is defined even if the query writes nothing.
    int state = AL_INITIAL;
    alGetSourcei(Audio_SourceId(sourceIndex), AL_SOURCE_STATE, &state);
    return state;
}

// Releases every streamed voice of the thread's channels whose channel has finished.
void ReleaseEndedStreamVoices(SOggThread& thread)
{
    for (int i = 0; i < thread.channelCount; ++i) {
        const int voiceIndex = thread.channels[i].voiceIndex;
        // The first channel whose voice lies past the voice table ends the whole walk, so this
        // relies on voice indexes rising with the channel number.
        if (voiceIndex >= Audio_VoiceCount()) {
            return;
        }
        CNoise* voice = Audio_GetVoice(voiceIndex);
        // The oggPlayed test spares an active voice that is not playing a stream, whose channel
        // would look finished here.
        if (voice->active && voice->oggPlayed && !thread.ChannelActive(thread.channels[i])) {
            Audio_ReleaseVoice(voice);
        }
    }
}

}  // namespace

void COggAudio::Init(int threadCount, int channels)
{
    // A repeated Init stops and discards the old threads and sync groups first, so group indexes
    // from before it are no longer valid.
    Shutdown();
    // Whole division: 128 channels over 4 threads give 32 each, and a remainder is dropped.
    // threadCount must not be zero. The loop below only creates the objects; StartedThread starts
    // each one on demand.
    channelsPerThread = channels / threadCount;
    for (int i = 0; i < threadCount; ++i) {
        threads.push_back(std::make_unique<SOggThread>());
        threads.back()->handDriven = handDriven;
    }
}

void COggAudio::UseHandDriven(bool on)
{
    handDriven = on;
}

int COggAudio::PlaySound(cAudio_Sound* sound, const CNoise* voice, int group)
{
    if (sound->streamed && sound->streamFile == kNoFile) {
        DebugConsolePrintf("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
        return -1;
    }
    // In a sync group the sound belongs to the group and not to the voice's own channel, so the
    // result is whatever AddSound answers, or -1 if the group is not running.
    if (group != -1) {
        SSyncGroup* found = Group(group);
        return found ? found->AddSound(sound) : -1;
    }
    SOggThread* thread = StartedThread(voice->sourceIndex);
    SOggChannel* channel = ChannelOf(thread, voice->sourceIndex);
    if (!channel) {
        return -1;
    }
    {
        // The request spans several fields, and the lock keeps the streaming thread from seeing a
        // new command with an old sound or start time.
        CriticalSectionLock lock(thread->mutex);
        const float start = voice->GetStartOffset();
        // Plain assignment drops any command still waiting, such as a stop for the channel's
        // previous sound. The flags are then added on top: a looping sound started at 2.5 seconds
        // ends up with Play, StartPosition and Loop together.
        channel->command = OggCommand_Play;
        channel->listenerMask = voice->listenerMask;
        channel->startSeconds = start;
        if (start > 0.0f) {
            channel->command |= OggCommand_StartPosition;
        }
        if (voice->loop) {
            channel->command |= OggCommand_Loop;
        }
        channel->requestedSound = sound;
        // Set with the request and not when decoding begins, so SoundInUse reports the sound from
        // this moment on.
        channel->active = true;
        channel->consumed = 0;
    }
    alBufferSetName(channel->buffers[0], sound->fileName.c_str());
    alBufferSetName(channel->buffers[1], sound->fileName.c_str());
    return voice->sourceIndex / ThreadCount();
}

void COggAudio::StopVoice(int sourceIndex)
{
    SOggThread* thread = StartedThread(sourceIndex);
    if (SOggChannel* channel = ChannelOf(thread, sourceIndex)) {
        CriticalSectionLock lock(thread->mutex);
        // Assignment, not a flag: a play or seek that has not been taken up yet is cancelled.
        channel->command = OggCommand_Stop;
    }
}

void COggAudio::SeekVoice(int sourceIndex, float seconds)
{
    SOggThread* thread = StartedThread(sourceIndex);
    if (SOggChannel* channel = ChannelOf(thread, sourceIndex)) {
        CriticalSectionLock lock(thread->mutex);
        // Added to the waiting command, so a seek right after PlaySound keeps the play and loop
        // flags and only replaces the start time.
        channel->command |= OggCommand_StartPosition;
        channel->startSeconds = seconds;
    }
}

void COggAudio::PauseVoice(int sourceIndex)
{
    // Checking the state first means only a sounding source is paused; one that has ended or not
    // begun keeps its state, and ResumeVoice will not start it by mistake.
    if (StartedThread(sourceIndex) && StreamSourceState(sourceIndex) == AL_PLAYING) {
        alSourcePause(Audio_SourceId(sourceIndex));
    }
}

void COggAudio::ResumeVoice(int sourceIndex, const CNoise* voice)
{
    // Only a paused source is resumed. Playing one in any other state could restart it or start it
    // before its stream is ready.
    if (StartedThread(sourceIndex) && StreamSourceState(sourceIndex) == AL_PAUSED) {
        Ogg_PlaySource(Audio_SourceId(sourceIndex), voice->listenerMask);
    }
}

SOggChannel* COggAudio::FindChannel(int sourceIndex, int group)
{
    // Sounds in a sync group have no channel here, hence null for any group but -1. Unlike
    // StartedThread, this lookup does not start a thread.
    if (group != -1 || sourceIndex < 0 || threads.empty()) {
        return nullptr;
    }
    SOggThread* thread = threads[static_cast<size_t>(sourceIndex % ThreadCount())].get();
    return thread->started ? ChannelOf(thread, sourceIndex) : nullptr;
}

void COggAudio::ResolvePath(cAudio_Sound* sound)
{
    // A sound that already has its file is left alone, so repeated calls do not open it again.
    if (!sound->streamed || sound->streamFile != kNoFile) {
        return;
    }
    sound->streamFile = File_OpenBundleFile(sound->fileName.c_str());
}

void COggAudio::EnsureSoundInfo(cAudio_Sound* sound)
{
    ResolvePath(sound);
    Ogg_ReadSoundInfo(sound);
}

void COggAudio::Tick()
{
    for (const auto& thread : threads) {
        if (thread->started) {
            thread->Service();
            // Comes after Service, so a channel that finishes during it has its voice released in
            // the same frame.
            ReleaseEndedStreamVoices(*thread);
        }
    }
    Audio_DeleteUnusedStreams();
    for (size_t i = 0; i < syncGroups.size(); ++i) {
        // Destroying a group empties its slot without shrinking the array, so the loop's index and
        // bound stay valid.
        if (syncGroups[i] && syncGroups[i]->FlushErrors()) {
            DestroySyncGroup(static_cast<int>(i));
        }
    }
}

bool COggAudio::SoundInUse(const cAudio_Sound* sound)
{
    for (const auto& thread : threads) {
        if (!thread->started) {
            continue;
        }
        // Each thread is locked only while its own channels are searched, so the answer is not one
        // snapshot across all threads.
        CriticalSectionLock lock(thread->mutex);
        for (int i = 0; i < thread->channelCount; ++i) {
            if (thread->channels[i].active && thread->channels[i].requestedSound == sound) {
                return true;
            }
        }
    }
    return false;
}

bool COggAudio::Polling()
{
    for (const auto& thread : threads) {
        if (thread->started && !thread->threadStarted) {
            return true;
        }
    }
    return false;
}

void COggAudio::Shutdown()
{
    for (const auto& thread : threads) {
        // Every thread is stopped before the list is cleared, because a running thread still uses
        // the object that clear() destroys. The groups below follow the same order.
        thread->Stop();
    }
    threads.clear();
    for (const auto& group : syncGroups) {
        if (group) {
            group->Stop();
        }
    }
    syncGroups.clear();
}

int COggAudio::CreateSyncGroup(bool looping)
{
    // The first empty slot is reused, so an index can name a new group after the old one is
    // destroyed.
    auto free = std::find(syncGroups.begin(), syncGroups.end(), nullptr);
    if (free == syncGroups.end()) {
        syncGroups.resize(syncGroups.size() + kSyncGroupGrowth);
        // Searched again because resize can move the array and invalidate the iterator. With 8
        // full slots the array grows to 16 and the new group gets index 8.
        free = std::find(syncGroups.begin(), syncGroups.end(), nullptr);
    }
    const int index = static_cast<int>(free - syncGroups.begin());
    auto group = std::make_unique<SSyncGroup>();
    group->index = index;
    group->looping = looping;
    group->Start(channelsPerThread > 0 ? channelsPerThread : kDefaultChannelsPerThread);
    *free = std::move(group);
    return index;
}

void COggAudio::DestroySyncGroup(int group)
{
    // Tests the slot itself instead of calling Group, so a group whose thread is not running can
    // be removed too.
    if (group < 0 || group >= static_cast<int>(syncGroups.size()) || !syncGroups[static_cast<size_t>(group)]) {
        return;
    }
    syncGroups[static_cast<size_t>(group)]->Stop();
    // The slot stays in the array as null, which keeps the indexes of the other groups unchanged.
    syncGroups[static_cast<size_t>(group)].reset();
}

void COggAudio::StartSyncGroup(int group)
{
    // A group with no sounds added yet ignores the start request.
    if (SSyncGroup* found = Group(group); found && found->added > 0) {
        found->SetCommand(SyncCommand_Start);
    }
}

void COggAudio::StopSyncGroup(int group)
{
    if (SSyncGroup* found = Group(group)) {
        found->SetCommand(SyncCommand_Stop);
    }
}

void COggAudio::PauseSyncGroup(int group)
{
    if (SSyncGroup* found = Group(group)) {
        found->SetCommand(SyncCommand_Pause);
    }
}

void COggAudio::ResumeSyncGroup(int group)
{
    if (SSyncGroup* found = Group(group)) {
        found->SetCommand(SyncCommand_Resume);
    }
}

int COggAudio::SyncGroupState(int group)
{
    SSyncGroup* found = Group(group);
    return found ? found->State() : 0;
}

double COggAudio::SyncGroupTrackPosition(int group)
{
    SSyncGroup* found = Group(group);
    return found ? found->TrackPosition() : -1.0;
}

SSyncGroup* COggAudio::GetSyncGroup(int group)
{
    return Group(group);
}

void COggAudio::SetDebugSyncGroup(int group)
{
    debugSyncGroup = group;
}

int COggAudio::DebugSyncGroup()
{
    return debugSyncGroup;
}

int COggAudio::SyncGroupSlots()
{
    // An upper bound for walking the groups by index; GetSyncGroup answers null for the empty
    // slots on the way.
    return static_cast<int>(syncGroups.size());
}
