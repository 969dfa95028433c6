// The streaming layer's manager: four streaming threads, started on the first request for one of
// their voices, each serving a quarter of the engine's sources. The engine calls it on the main
// thread: play, stop, seek, pause and resume requests, and once per frame `Tick`, which releases
// the voices whose channels have ended.
#pragma once

struct cAudio_Sound;
struct CNoise;
struct SOggChannel;
struct SSyncGroup;

class COggAudio {
public:
    static void Init(int threads, int channels);
    // From the next Init on, no streaming thread runs: each frame's tick decodes what its voices
    // need, so tests that drive the output by hand never wait on real time for streamed sound.
    static void UseHandDriven(bool on);
    // The channel's index in its thread, or -1 when the voice cannot stream the sound.
    static int PlaySound(cAudio_Sound* sound, const CNoise* voice, int group);
    static void StopVoice(int sourceIndex);
    static void SeekVoice(int sourceIndex, float seconds);
    static void PauseVoice(int sourceIndex);
    static void ResumeVoice(int sourceIndex, const CNoise* voice);
    // The channel serving a source index, once its thread has started; null otherwise.
    static SOggChannel* FindChannel(int sourceIndex, int group);
    // Finds a streamed sound's file in the game's folder when it has no path yet.
    static void ResolvePath(cAudio_Sound* sound);
    // Resolves the path, then reads the sound's length, rate and channel count.
    static void EnsureSoundInfo(cAudio_Sound* sound);
    static void Tick();
    // Whether an active channel plays the sound or is asked to.
    static bool SoundInUse(const cAudio_Sound* sound);
    // True when some thread could not start and its channels are served from the main thread.
    static bool Polling();
    static void Shutdown();

    // Sync groups, by index; an index that names no running group does nothing (or answers
    // stopped, and -1 seconds).
    static int CreateSyncGroup(bool looping);
    static void DestroySyncGroup(int group);
    static void StartSyncGroup(int group);
    static void StopSyncGroup(int group);
    static void PauseSyncGroup(int group);
    static void ResumeSyncGroup(int group);
    // 0 stopped, 1 playing, 2 paused.
    static int SyncGroupState(int group);
    static double SyncGroupTrackPosition(int group);
    // The group while its thread runs, for its debug view; null otherwise.
    static SSyncGroup* GetSyncGroup(int group);
    static void SetDebugSyncGroup(int group);
    static int DebugSyncGroup();
    // Slots of the group array, empty ones included.
    static int SyncGroupSlots();
};
