// Emitters: script-owned points in space whose voices follow them, each with its own gain, pitch,
// falloff, listener mask and bus. The table hands out the lowest inactive slot and grows by 8; a
// freed emitter is kept for reuse, and its voices fade out and leave its list over the next
// frames. The falloff model, one for the engine, applies to positional voices as they start.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct CNoise;
namespace zorove_al {
class AudioBus;
}

struct CEmitter {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float vz = 0.0f;
    bool active = false;
    float falloffRef = 100.0f;
    float falloffMax = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    std::vector<CNoise*> voices;  // not owned; entries may be null
    zorove_al::AudioBus* bus = nullptr;

    CEmitter();
    ~CEmitter();
    CEmitter(const CEmitter&) = delete;
    CEmitter& operator=(const CEmitter&) = delete;
    // The construction values, an empty voice list, and the main bus.
    void Reset();
    void AddVoice(CNoise* voice);
    void RemoveVoice(CNoise* voice);
    // Routes the emitter and the sources of its voices to `target`.
    void SetBus(zorove_al::AudioBus* target);
};

struct EmitterStats {
    int records = 0;
    int lastRecord = -1;
    int tableLength = 0;
};

int Audio_CreateEmitter();
void Audio_FreeEmitter(int index);
bool Audio_EmitterExists(int index);
// The active emitter at `index`, or null.
CEmitter* Audio_GetEmitter(int index);
// The emitter record at `index`, active or not; null outside the table or where none was made.
CEmitter* Audio_GetEmitterSlot(int index);
void Audio_SetEmitterPosition(int index, float x, float y, float z);
void Audio_SetEmitterVelocity(int index, float vx, float vy, float vz);
void Audio_SetEmitterFalloff(int index, float ref, float max, float factor);
// A negative or non-numeric gain becomes 0.
void Audio_SetEmitterGain(int index, float gain);
// A negative or non-numeric pitch is ignored.
void Audio_SetEmitterPitch(int index, float pitch);
float Audio_GetEmitterGain(int index);
float Audio_GetEmitterPitch(int index);
void Audio_GetEmitterPosition(int index, float out[3]);
void Audio_GetEmitterVelocity(int index, float out[3]);
int Audio_GetEmitterListenerMask(int index);
void Audio_SetEmitterListenerMask(int index, int mask);
// Routes the emitter's voices into a bus of the graph; nothing without the bus graph.
void Audio_SetEmitterBus(int index, zorove_al::AudioBus* bus);
zorove_al::AudioBus* Audio_GetEmitterBus(int index);
// The indices, in table order, of the active emitters routed to the bus.
std::vector<int> Audio_GetBusEmitters(const zorove_al::AudioBus* bus);
EmitterStats Audio_GetEmitterStats();
// The debug statistics: active emitters, the highest active index (-1 without any) and the slots.
int32_t AudioEmitter_Usage(int32_t* highest, int32_t* size);
// The tick's step: drops ended voices from the emitters' lists and moves the playing ones.
void Audio_UpdateEmitters();
// Shutdown: every emitter record goes.
void Audio_FreeEmitters();

// The mask later emitters start with.
int Audio_GetListenerMask();
void Audio_SetListenerMask(int mask);

// The stored falloff model number (0 to 8 name models; others stand for none).
void Audio_SetFalloffModel(int model);
int Audio_GetFalloffModel();
// The layer's distance model for the stored number, or -1 (no attenuation) for an unknown one.
int Audio_GetFalloffModelAL();
