/*
 * Defines two shell flags that start false until other code sets them.
 */
#include "shell/runner_state.h"

bool RunnerStarted = false;
bool RunnerHeadless = false;
