// The input replay: the published input of every tick recorded into a growable buffer, saved as
// one zlib-compressed file with the random generator's state, and played back later over the
// published state, so a run can be reproduced. IO_Update records or plays one frame per tick,
// after all live input is merged; a replay overrides live input for what it carries. Replay files
// are outside input: a load checks every length and refuses bad data with its console line.
// Main thread only.
#pragma once

#include <cstdint>

enum ReplayContent : int32_t {
    ReplayContent_Mouse = 1,     // pointer device 0
    ReplayContent_Pointers = 2,  // all ten pointer devices
    ReplayContent_Keyboard = 4,
};

inline constexpr int32_t kReplayMarker = 20817;

void InputReplay_StartRecording(int32_t flags);
// Stops recording and writes the file into the save area.
void InputReplay_Save(const char* fileName);
// Reads a replay file (beside the game, else from the save area) and restores the generator it
// holds; the playback starts with InputReplay_StartPlayback.
void InputReplay_Load(const char* fileName);
// The same for the compressed bytes of a file; true when a replay is ready to play.
bool InputReplay_LoadBytes(const uint8_t* bytes, int64_t size);
void InputReplay_StartPlayback();
bool InputReplay_Recording();
bool InputReplay_Playing();
void InputReplay_RecordFrame();
// Ends the playback, with a "ReplayPlaybackStopped" system event, once less than a whole frame
// is left.
void InputReplay_PlayFrame();
// Back to idle with no buffers and no info text, as at process start.
void InputReplay_Reset();
