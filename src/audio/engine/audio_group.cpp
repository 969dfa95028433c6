/*
 * Takes a sample group from unloaded through loading and loaded to unloading and back, with the
 * main thread making each change of state. A load request reads and checks the group's file, binds
 * its sounds to the samples inside it and hands the preparing to a thread. The tick later sees
 * that thread end, joins it and posts the load event. An unload request stops the voices, and the
 * tick frees the file once the group is silent. Sounds point into the file's block, so it must
 * outlive its voices, its bindings and the loader.
 */
#include "audio/engine/audio_group.h"

#include "audio/engine/audio_chunks.h"
#include "audio/engine/sound_asset.h"
#include "audio/engine/voice.h"
#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "io/async/async_requests.h"
#include "io/sandbox/sandbox_files.h"
#include "stdlib/containers/ds_map_producers.h"

#include <cstdio>
#include <memory>

namespace {

constexpr int kGroupLoadedEvent = 72;
constexpr uint32_t kAudioTag = ChunkTag("AUDO");
constexpr uint32_t kChunkData = 16;  // the container's 8 bytes, then the chunk's tag and size

// Indexed by the AudioGroupState value, so the order must follow that enum.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// Never destroyed: the audio threads (mixing, streaming, sync groups, group loads, capture) may
// still read it while the process exits.
auto& groups = *new std::vector<std::unique_ptr<SAudioGroup>>();

void SetState(SAudioGroup& group, AudioGroupState state)
{
    group.state.store(state);
    DebugConsolePrintf("Audio group %d -> %s\n", group.index, kStateNames[state]);
}

// Groups other than 0, whose state can change.
SAudioGroup* Changeable(int group)
{
    return group >= 1 ? AudioGroups_Get(group) : nullptr;
}

uint32_t AudioGroup_LoadThreadProc(ThreadRecord* record)
{
    Audio_PrepareGroupSounds(static_cast<int>(record->argument));
    return 0;
}

// Forgets the samples the sounds of the group had in its file.
void UnbindSounds(SAudioGroup& group)
{
    // The sample pointers lead into the group's file block, so they are cleared before that block
    // is freed.
    for (cAudio_Sound* sound : group.sounds) {
        Audio_FreeSoundBuffer(sound);
        sound->waveData = nullptr;
        sound->compressedData = nullptr;
        sound->compressedLength = 0;
    }
}

// Voices of the group's sounds that no longer play still hold their buffers in their sources.
void ReleaseEndedVoices(const SAudioGroup& group)
{
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        CNoise* voice = Audio_GetVoice(i);
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        if (sound && sound->group == group.index && !Audio_IsVoicePlaying(voice)) {
            Audio_ReleaseVoice(voice);
        }
    }
}

void FinishUnload(SAudioGroup& group)
{
    // The order matters: voices let go of the buffers, then the sounds drop buffers and pointers,
    // and last the block under them goes.
    ReleaseEndedVoices(group);
    UnbindSounds(group);
    MemoryManager_Free(group.file);
    group.file = nullptr;
    SetState(group, AudioGroup_Unloaded);
}

void FinishLoad(SAudioGroup& group)
{
    // Set before the event is posted, so a script that handles the event already finds the group
    // loaded.
    SetState(group, AudioGroup_Loaded);
    // False when the sounds were prepared on the main thread. Clearing it after the join keeps
    // AudioGroups_Free from joining the same thread again.
    if (group.threadStarted) {
        ThreadJoin(&group.thread);
        group.threadStarted = false;
    }
    const DsMapEntry entries[] = {{"type", 0.0, "audiogroup_load"}, {"group_id", static_cast<double>(group.index), nullptr}};
    PostAsyncEvent(CreateDsMap(entries), kGroupLoadedEvent);
}

// Takes over the block and returns false, so a caller can return its result directly. Binding may
// have stopped partway, so the whole group is unbound before the block is freed.
bool FormatError(SAudioGroup& group, uint8_t* file, const char* name)
{
    DebugConsolePrintf("Format error loading %s\n", name);
    UnbindSounds(group);
    MemoryManager_Free(file);
    return false;
}

}  // namespace

void AudioGroups_Create(int count)
{
    // Ends any running loaders of the former table first. The new groups stand at the position
    // equal to their index, which AudioGroups_Get relies on.
    AudioGroups_Free();
    for (int i = 0; i < count; ++i) {
        groups.push_back(std::make_unique<SAudioGroup>());
        groups.back()->index = i;
    }
}

void AudioGroup_SetName(int group, const char* name)
{
    if (SAudioGroup* record = AudioGroups_Get(group)) {
        record->name = name;
    }
}

int AudioGroup_Count()
{
    return static_cast<int>(groups.size());
}

SAudioGroup* AudioGroups_Get(int group)
{
    return group >= 0 && group < AudioGroup_Count() ? groups[static_cast<size_t>(group)].get() : nullptr;
}

void AudioGroups_AssignSounds()
{
    for (const std::unique_ptr<SAudioGroup>& group : groups) {
        group->sounds.clear();
    }
    for (int i = 0; i < Audio_SoundCount(); ++i) {
        cAudio_Sound* sound = Audio_GetSound(i);
        // Empty sound slots and sounds naming an unknown group end up in no list.
        if (SAudioGroup* group = sound ? AudioGroups_Get(sound->group) : nullptr) {
            group->sounds.push_back(sound);
        }
    }
}

bool AudioGroup_StartLoad(int group)
{
    SAudioGroup* record = Changeable(group);
    // A group that is loading, loaded or still unloading is refused, so a second file never
    // replaces one in use.
    if (!record || record->sounds.empty() || record->state.load() != AudioGroup_Unloaded) {
        return false;
    }
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", group);
    uint64_t size = 0;
    uint8_t* file = File_ReadBundleFile(name, &size);
    if (!file) {
        DebugConsolePrintf("Failed to load %s\n", name);
        return false;
    }
    // The block now belongs to AudioGroup_LoadFile, which keeps or frees it.
    return AudioGroup_LoadFile(group, file, size, name);
}

bool AudioGroup_LoadFile(int group, uint8_t* file, uint64_t size, const char* name)
{
    // The result is used without a null test: the caller must pass an existing group other than 0.
    SAudioGroup& record = *Changeable(group);
    // The size test comes first because the tag at byte 8 and the chunk size at byte 12 are read
    // from the header. The upper bound lets the size fit the reader's 32 bits.
    if (size < kChunkData || size > UINT32_MAX || LittleEndian_Read<uint32_t>(file + 8) != kAudioTag) {
        return FormatError(record, file, name);
    }
    // The chunk's entries are read in place, so the chunk must lie inside the file.
    const uint32_t chunkSize = LittleEndian_Read<uint32_t>(file + 12);
    // Subtracting cannot wrap, since size is at least 16 here, while adding 16 to a huge chunkSize
    // could. A 1000-byte file leaves room for a chunk of at most 984 bytes.
    if (chunkSize == 0 || chunkSize > size - kChunkData) {
        return FormatError(record, file, name);
    }
    try {
        DataImageReader reader(file, static_cast<uint32_t>(size), DataChunk{kAudioTag, 8, kChunkData, chunkSize});
        Audio_WAVs(reader, group);
    } catch (const DataFileError& error) {
        DebugConsolePrintf("%s\n", error.message.c_str());
        return FormatError(record, file, name);
    }
    record.file = file;
    if (record.state.load() != AudioGroup_Loading) {
        SetState(record, AudioGroup_Loading);
    }
    {
        CriticalSectionLock held(&record.termMutex);
        // Reset before the loader starts, so counts of an earlier load cannot add to this one.
        record.loadedCount = 0;
        record.progress = 0;
    }
    record.threadStarted = ThreadStart(&record.thread, AudioGroup_LoadThreadProc, static_cast<uint64_t>(group), "Audio group load thread",
                                       ThreadPriority_Normal);
    // Without a thread the sounds are prepared here, blocking the caller. The state stays Loading,
    // which leaves the event to the tick.
    if (!record.threadStarted) {
        Audio_PrepareGroupSounds(group);
    }
    return true;
}

bool AudioGroup_Unload(int group)
{
    SAudioGroup* record = Changeable(group);
    if (!record || record->state.load() != AudioGroup_Loaded) {
        return false;
    }
    SetState(*record, AudioGroup_Unloading);
    // Stopped voices may not be silent yet, so the file stays until AudioGroups_Tick finds the
    // group silent.
    Audio_StopGroup(group);
    return true;
}

bool AudioGroup_IsLoaded(int group)
{
    const SAudioGroup* record = AudioGroups_Get(group);
    return group == 0 || (record && record->state.load() == AudioGroup_Loaded);
}

int AudioGroup_LoadProgress(int group)
{
    if (AudioGroup_IsLoaded(group)) {
        return 100;
    }
    SAudioGroup* record = AudioGroups_Get(group);
    if (!record || record->state.load() != AudioGroup_Loading) {
        return 0;
    }
    CriticalSectionLock held(&record->termMutex);
    return record->progress;
}

void AudioGroup_AdvanceProgress(SAudioGroup* group)
{
    CriticalSectionLock held(&group->termMutex);
    ++group->loadedCount;
    // Integer percent, rounded down: with 3 sounds it goes 33, 66, 100. The empty case avoids
    // dividing by zero.
    group->progress = group->sounds.empty() ? 100 : group->loadedCount * 100 / static_cast<int>(group->sounds.size());
}

const char* AudioGroup_GetName(int group)
{
    const SAudioGroup* record = AudioGroups_Get(group);
    return record ? record->name.c_str() : nullptr;
}

void Audio_SetGroupGain(int group, float gain, int milliseconds)
{
    if (SAudioGroup* record = AudioGroups_Get(group)) {
        // NaN fails the comparison and so becomes 0 like a negative gain.
        record->gain.Set(gain >= 0.0f ? gain : 0.0f, milliseconds > 0 ? milliseconds : 0);
    }
}

float Audio_GetGroupGain(int group)
{
    const SAudioGroup* record = AudioGroups_Get(group);
    return record ? record->gain.Get() : 1.0f;
}

void AudioGroups_Tick()
{
    for (const std::unique_ptr<SAudioGroup>& group : groups) {
        if (group->index == 0) {
            continue;
        }
        const int32_t state = group->state.load();
        if (state == AudioGroup_Unloading && Audio_GroupIsSilent(group->index)) {
            FinishUnload(*group);
        } else if (state == AudioGroup_Loading && !group->thread.running.load()) {
            FinishLoad(*group);
        }
    }
    // Group 0 is included here: it has no file to load, but its gain can still ramp.
    for (const std::unique_ptr<SAudioGroup>& group : groups) {
        group->gain.Update();
    }
}

void AudioGroups_Free()
{
    for (const std::unique_ptr<SAudioGroup>& group : groups) {
        // A loader reads the file and its group's record, so it is joined before either is freed.
        if (group->threadStarted) {
            ThreadJoin(&group->thread);
        }
        MemoryManager_Free(group->file);
    }
    groups.clear();
}
