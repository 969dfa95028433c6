// The gains, pitches, play positions and listener masks of sounds and voices, as scripts set and
// read them. An id below the voice base names a sound, one at or above it a single voice. Gain
// ramps reach the sources through the tick's refresh; pitches only through these setters and the
// start of a voice. Main thread only.
#pragma once

struct CNoise;

constexpr float kLowestPitch = 0.0039f;
constexpr float kHighestPitch = 256.0f;

// Over `milliseconds`, or at once for 0; a negative or non-numeric gain becomes 0.
void Audio_SoundGain(int id, float gain, int milliseconds);
void Audio_VoiceGain(CNoise* voice, float gain, int milliseconds);
void Audio_SetSoundGainNow(int soundId, float gain);
float Audio_GetSoundGain(int id);

// Clamped to [kLowestPitch, kHighestPitch]; a non-numeric pitch keeps the old one.
void Audio_SoundPitch(int id, float pitch);
float Audio_GetSoundPitch(int id);

// Seconds: a voice's play position, or a sound's start offset for new voices.
float Audio_GetTrackPos(int id);
void Audio_SetTrackPosition(int id, float seconds);

int Audio_GetVoiceListenerMask(int voiceId);
void Audio_SetVoiceListenerMask(int voiceId, int mask);
