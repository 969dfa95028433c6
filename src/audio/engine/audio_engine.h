// The audio engine's life in the runner: whether it runs (the options' audio bit, and "-noaudio",
// which switches it off), start-up at game preparation (the output device, the bus graph, the
// listener's defaults and the source array), the channel count scripts may change, shutdown and
// the status event scripts wait for. Main thread only.
#pragma once

constexpr int kDefaultChannelCount = 128;
// audio_channel_num takes any number; more sources than this only cost memory.
constexpr int kMostChannels = 1024;

// Starts the engine when the options turn audio on and "-noaudio" does not switch it off.
void Audio_Init(bool enabledByOptions);
// Stops every voice, deletes the sources, destroys the context, closes the device and frees the
// tables. Must run before the game data image goes: sounds' samples lie in it.
void Audio_Shutdown();
// At game end and before the process ends on a fatal error: the streaming threads, the sync
// groups' and group loaders' threads and the device's mixing thread end and are joined; the
// records they read stay for Audio_Shutdown or the process's end to free. Nothing plays afterwards.
void Audio_StopThreads();

// A source array of `count` sources and as many voices at most.
void Audio_GenerateSources(int count);
// Cuts every voice and rebuilds the sources when the count, raised to 2 and rounded up to a
// multiple of 4, changes.
void Audio_SetChannelCount(int count);
int Audio_GetChannelCount();

// 1 while the engine runs, else 0.
int Audio_IsAvailable();
// Posts the "audio_system_status" event; scripts wait for it, so it says "available" whatever
// the engine's state.
void Audio_PostSystemStatus();
// Shows the audio debug view (the overlay's whole flag word becomes 0x10) or hides every view (0).
void Audio_SetDebug(bool on);
int Audio_CreateSyncGroup(bool looping);
// Shows the sync group's debug view, or none for -1.
void Audio_SetSyncGroupDebug(int group);
// The current device's channel count and rate, 2 and 48000 without one.
int Audio_GetOutputChannels();
int Audio_GetSampleRate();
