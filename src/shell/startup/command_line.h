// The command-line parser that fills the start-up settings. The restart loop of RunnerMain calls
// ParseCommandLine once per run on the main thread, so every switch is applied afresh from the
// current command line on each run.
#pragma once

#include "core/runtime/startup_settings.h"

#include <string>
#include <vector>

// Resets the per-run switch settings; then, unless `commandLine` is null, replaces the parameter
// list with its tokens and applies every switch among them in order. A null line keeps the list.
void ParseCommandLine(const std::vector<std::string>* commandLine);
