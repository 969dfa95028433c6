// The pause event: the window procedure registers one when the window is deactivated, and the
// tick's input section turns it into this frame's pause flag, which os_is_paused reads. Main
// thread only.
#pragma once

void RegisterPauseEvent();
// Once per tick, right after the input update: a registered event sets the flag for this frame;
// otherwise a set flag is cleared. Each change is noted on the debug console.
void UpdatePauseEventFlag();
bool PauseEventFlag();
