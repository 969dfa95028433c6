#include "audio/engine/audio_bus.h"

KWObjectBase* AudioMainBus = nullptr;
