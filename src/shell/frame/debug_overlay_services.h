// What the debug overlay reads from above the graphics layer: the pointer and its release, the
// room or first view the menu's taps are scaled to, the runner's and game's lines, the debugger's
// pause and the audio views drawn with the overlay's text.
#pragma once

// Start-up calls it once, with the runner's version line.
void DebugOverlayServices_Install(const char* versionLine);
