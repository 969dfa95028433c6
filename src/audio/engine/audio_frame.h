// What the frame driver and room changes need of audio: the per-frame tick, the flush of work
// queued during a pass, and stopping every sound when the game ends. The mixer is not built yet,
// so there is nothing to tick, flush or stop. Main thread only.
#pragma once

void Audio_Tick();
void Audio_FlushPending();
void Audio_StopAll();
