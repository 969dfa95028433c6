// Effect structs: the script objects audio_effect_create makes, holding the authoritative values
// of an effect's parameters as members ("type", "bypass" and the effect's own). Placing a struct
// in a bus slot makes it a DSP instance of its type from its current values; every later
// parameter write is clamped to the effect's table, stored and handed to each of its instances.
#pragma once

#include "audio/layer/audio_effect.h"
#include "core/objects/kw_object_base.h"

#include <cstdint>
#include <vector>

namespace zorove_al {
class AudioBus;
}

constexpr int32_t ObjectKind_AudioEffect = 25;
constexpr int32_t kEffectTypeCount = 7;

class AudioEffectStruct : public KWObjectBase {
public:
    AudioEffectStruct(int32_t type, KWObjectBase* options);
    ~AudioEffectStruct() override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    // Clamps to the table's row (a NaN passes), rounds integer rows down, stores and broadcasts.
    void SetParam(int index, float value);
    float GetParam(int index) const { return params[static_cast<size_t>(index)]; }
    // A new DSP instance from the current values, kept by the struct; null for a type without one.
    zorove_al::AudioEffect* CreateDsp();
    void DestroyDsp(zorove_al::AudioEffect* dsp);

    int32_t type;
    std::vector<float> params;
    std::vector<zorove_al::AudioEffect*> dsps;
};

// A struct of the type, its parameters read from the options' members or the table's defaults;
// null for a type code outside 0 to 6.
AudioEffectStruct* AudioEffectStruct_Create(int32_t type, KWObjectBase* options);
// The DSP instance of a type from parameter values; null for types without one.
zorove_al::AudioEffect* AudioEffect_Create(int32_t type, const float* params);
// Replaces a bus slot: the old struct's instance for it goes, the new struct makes a fresh one.
// An index past the slots does nothing.
void AudioBus_SetEffectSlot(zorove_al::AudioBus* bus, int index, AudioEffectStruct* effect);
