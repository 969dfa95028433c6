// What the frame driver needs of audio each frame: the tick and the flush of work queued during a
// pass. Main thread only.
#pragma once

// Stamps the tick time the layer gives sources that start playing, and counts voice fades.
void Audio_Tick();
void Audio_FlushPending();
