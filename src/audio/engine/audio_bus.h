// The main audio bus's script object (audio_bus_main); null until the audio buses are built.
// Main thread only.
#pragma once

class KWObjectBase;

extern KWObjectBase* AudioMainBus;
