// The script side of audio buses: the members "bypass", "gain" and "effects" of an AudioBus
// object and the object values scripts receive. Main thread only.
#pragma once

#include "core/values/value.h"

namespace zorove_al {
class AudioBus;
}

// The bus as a script value: an object, or undefined for none.
RValue AudioBus_Value(zorove_al::AudioBus* bus);
// The bus a script value names, when it is a live bus of the graph; else null.
zorove_al::AudioBus* AudioBus_FromValue(const RValue* value);
