#include "audio/engine/audio_frame.h"

void Audio_Tick() {}
void Audio_FlushPending() {}
void Audio_StopAll() {}
