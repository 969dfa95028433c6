// What the shell gives the debugger link: the frame wait, the profiler, the restart, the window
// messages of the break loop, the first room once the wait for the debugger ends, the instance
// under a new press of the left button while paused, the main window raised on resume, and the
// script error reports that go to a connected debugger instead of the dialog.
#pragma once

// Installed at start-up, before the link's server is made.
void DebuggerServices_Install();
