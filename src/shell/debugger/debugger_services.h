// What the shell gives the debugger link: the frame wait, the profiler, the restart, the window
// messages of the break loop and the first room once the wait for the debugger ends.
#pragma once

// Installed at start-up, before the link's server is made.
void DebuggerServices_Install();
