// The starting state of the process-wide tables that must be in place before the runner starts.
// RunnerMain builds them explicitly before anything else, rather than leaving them to static
// constructors, whose order across files is undefined. Main thread only.
#pragma once

// The random generator seeded with 0, and the global and instance variable-name lists empty with
// room for 8 names each.
void ZoroveGlobals_Init();
