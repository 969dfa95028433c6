#include "core/runtime/runner_options.h"

RunnerOptions Options;
