// Audio groups: group 0 lives in the game data file and is always loaded; every other group's
// samples lie in "audiogroup%d.dat" beside the program, read whole on request, checked, bound to
// the group's sounds and prepared on a loader thread, and freed again once an unloaded group is
// silent. Each group has a gain ramp that scales its sounds' voices. Main thread only, except
// the loader thread's preparation and progress.
#pragma once

#include "audio/engine/gain_ramp.h"
#include "platform/system/critical_section.h"
#include "platform/system/thread.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct cAudio_Sound;

enum AudioGroupState : int32_t {
    AudioGroup_Unloaded = 0,
    AudioGroup_Loading = 1,
    AudioGroup_Loaded = 2,
    AudioGroup_Unloading = 3,
};

struct SAudioGroup {
    std::atomic<int32_t> state{AudioGroup_Unloaded};  // written by the main thread only
    int index = 0;
    std::vector<cAudio_Sound*> sounds;
    int loadedCount = 0;  // loader thread
    int progress = 0;     // percent, under the loader's mutex
    bool threadStarted = false;
    uint8_t* file = nullptr;  // a memory-manager block while loaded
    std::string name;
    ThreadRecord thread;
    CriticalSection termMutex;
    GainRamp gain;

    SAudioGroup() { gain.Reset(1.0f); }
};

void AudioGroups_Create(int count);
void AudioGroup_SetName(int group, const char* name);
int AudioGroup_Count();
SAudioGroup* AudioGroups_Get(int group);
// Gives each group the list of its sounds, in sound-table order.
void AudioGroups_AssignSounds();

// Reads "audiogroup<g>.dat" and starts preparing its sounds; false for group 0, a group without
// sounds or one not unloaded, and for a missing or damaged file (with its message).
bool AudioGroup_StartLoad(int group);
// The checks and binding of a group file already read: `file` is a memory-manager block that the
// group keeps on success and frees otherwise; `name` is the file's name for messages.
bool AudioGroup_LoadFile(int group, uint8_t* file, uint64_t size, const char* name);
// Stops the group's voices; the file goes once none plays.
bool AudioGroup_Unload(int group);
bool AudioGroup_IsLoaded(int group);
// 100 for a loaded group, the percent prepared while loading, else 0.
int AudioGroup_LoadProgress(int group);
// The loader thread's step after each prepared sound.
void AudioGroup_AdvanceProgress(SAudioGroup* group);
// The group's name, or null for an unknown index.
const char* AudioGroup_GetName(int group);
// A negative or non-numeric gain becomes 0, over `milliseconds` (0: at once).
void Audio_SetGroupGain(int group, float gain, int milliseconds);
// 1 when the group does not exist.
float Audio_GetGroupGain(int group);

// Once per audio tick: finishes loads and unloads, posts the load events, moves the gain ramps.
void AudioGroups_Tick();
// Waits for any loader, then frees every group and its file.
void AudioGroups_Free();
