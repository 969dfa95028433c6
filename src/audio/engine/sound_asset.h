// Sound records and the sound asset table. Sound ids share one integer space: 0 to count - 1 are
// the game's sound assets in SOND order, and higher ranges name buffer sounds, play queues,
// streams and voices. Asset records are filled once while the game data loads and released when
// it is freed; an asset's waveData points into the loaded image, so the table is always emptied
// before the image goes. Main thread only, except where a function says otherwise.
#pragma once

#include "audio/engine/gain_ramp.h"

#include <cstdint>
#include <string>

constexpr int kBufferSoundBase = 100000;
constexpr int kQueueBase = 200000;
constexpr int kStreamBase = 300000;
constexpr int kVoiceBase = 400000;

struct CNoise;

struct cAudio_Sound {
    std::string fileName;
    GainRamp gain;
    float pitch = 1.0f;
    const uint8_t* waveData = nullptr;  // the AUDO entry: a u32 length, then that many bytes
    int32_t sourceBuffer = 0;
    int32_t audioFileIndex = 0;
    int32_t alBuffer = -1;
    bool streamed = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    bool destroyed = false;
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    // A streamed sound's file, opened beneath its sandbox root when found and read by descriptor
    // from then on: a link swapped in under the folder later cannot lead the reads outside. -1
    // while not found.
    int32_t streamFile = -1;
    float length = -1.0f;  // seconds; not positive until worked out
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t sampleCount = 0;
    float trackPosition = 0.0f;
    int32_t group = 0;
    int32_t queueDataType = 0;
    int32_t queueChannels = 0;
    CNoise* queueVoice = nullptr;
    bool isQueue = false;

    ~cAudio_Sound();
    // Closes the stream's file; it is found again before the next use.
    void ForgetStreamFile();
    // Played by the Ogg decoder rather than from its AL buffer.
    bool PlaysThroughOgg() const { return streamed || compressed; }
};

// The three kind flags from a SOND record's kind word.
void Audio_SetKind(cAudio_Sound* sound, int32_t kind);

int Audio_SoundCount();
cAudio_Sound* Audio_GetSound(int id);
// The last asset index whose name is exactly `name`, or -1.
int Audio_FindSoundByName(const char* name);
// The name at an index of the sound table; null outside it or where the record is missing.
const char* Audio_GetNameByIndex(int index);
// The asset name of a sound id, or of a voice's sound; "<undefined>" for anything else.
const char* Audio_GetName(int id);
// 1 for a streamed sound, 0 for another, -1 when the id names no sound or audio is off.
int Audio_GetType(int id);
// Seconds for a sound id or a voice's sound, worked out from the AL buffer once; -1 when unknown.
float Audio_GetSoundLength(int id);
// Whether a sound asset, queue or stream exists at that id, or a voice of that id plays.
bool Audio_Exists(int id);

// Makes the sound's data playable for its group: uncompressed sounds get an AL buffer over their
// WAV image in place. Needs a current audio context.
void Audio_PrepareSoundData(cAudio_Sound* sound, int group);
void Audio_FreeSoundBuffer(cAudio_Sound* sound);
// Prepares the sounds of group 0 once the engine has started; returns the sound count.
int Audio_PrepareAllSounds();
// The loader thread's work: prepares each sound of a group and advances the group's progress.
void Audio_PrepareGroupSounds(int group);
// True when no voice of a sound of the group plays.
bool Audio_GroupIsSilent(int group);

// The asset table as the SOND reader fills it.
void Audio_ResizeSounds(int count);
void Audio_SetSound(int index, cAudio_Sound* sound, const char* name);
void Audio_FreeSounds();
