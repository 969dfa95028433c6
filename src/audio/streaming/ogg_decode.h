// Whole-sound work of the Ogg decoder on the main thread: a sound's length, rate and channel
// count, and decoding a sound at once into an AL buffer that owns the samples.
#pragma once

struct cAudio_Sound;

void Ogg_ReadSoundInfo(cAudio_Sound* sound);
// The new AL buffer's id, or 0 when the sound cannot be decoded.
int DecompressOgg(cAudio_Sound* sound);
