/*
 * Defines the countdown, starting at 0 with no reset pending.
 */
#include "shell/display_reset.h"

int32_t DisplayResetCountdown = 0;
