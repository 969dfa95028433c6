// The starting state of the process-wide tables that must be in place before the runner starts.
// RunnerMain builds them explicitly before anything else, rather than leaving them to static
// constructors, whose order across files is undefined. Main thread only.
#pragma once

// The random generator seeded with 0, once per process.
void ZoroveGlobals_Init();

// At the start of every run of the restart loop: the global and instance variable-name lists
// empty with room for 8 names each, and the older list empty, so that no game sees the names of
// the game before it.
void ZoroveGlobals_StartRun();
