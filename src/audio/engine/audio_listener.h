// The one listener: the ear's position, velocity and orientation, handed to the audio layer every
// frame, and the master gain. Only listener 0 exists; other indices change nothing and read as
// nothing. Made at audio start-up, deleted at shutdown. Main thread only.
#pragma once

#include <cstdint>

struct AudioListener {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float vz = 0.0f;
    float lookAtX = 0.0f;
    float lookAtY = 0.0f;
    float lookAtZ = -1.0f;
    float upX = 0.0f;
    float upY = 0.0f;
    float upZ = 1.0f;
    float gain = 1.0f;

    // Hands position, velocity and orientation to the layer's current context.
    void Update() const;
};

// Made looking along +z with +y up, and handed to the layer at once.
void AudioListener_Create();
void AudioListener_Free();
AudioListener* AudioListener_Get();

void Audio_SetListenerPosition(int index, float x, float y, float z);
void Audio_SetListenerVelocity(int index, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int index, float lookAtX, float lookAtY, float lookAtZ, float upX, float upY, float upZ);
// A negative or non-numeric gain becomes 0; the layer's listener gain follows at once.
void Audio_SetMasterGain(int index, float gain);
float Audio_GetMasterGain(int index);
// New ds maps of the listener's values, or -1 for an index naming no listener.
int32_t Audio_GetListenerData(int index);
int32_t Audio_GetListenerInfo(int index);
int Audio_GetListenerCount();
