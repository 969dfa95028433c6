#include "audio/engine/audio_frame.h"

#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "platform/system/clock.h"

void Audio_Tick()
{
    zorove_al::AL_SetAudioTickTime(MicrosecondClock());
    if (Audio_Enabled()) {
        Audio_TickFades();
    }
}

void Audio_FlushPending() {}
