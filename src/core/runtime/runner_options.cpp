#include "core/runtime/runner_options.h"

// Never destroyed: the runner's threads (audio, job workers, network, HTTP) may still read it
// while the process exits, whichever way it exits.
RunnerOptions& Options = *new RunnerOptions();
