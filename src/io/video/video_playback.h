// What the tick needs of video playback: its per-frame step. Video playback is not built yet, so
// no video plays. Main thread only.
#pragma once

void Video_Advance();
