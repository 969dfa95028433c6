// Process-wide state of the runner shell that the runtime core reads. Main thread only.
#pragma once

// Set once start-up has run the game's first room; dispose methods run only from then on.
extern bool RunnerStarted;

// "-headless": no window, no splash, and no forced collection at shutdown.
extern bool RunnerHeadless;
