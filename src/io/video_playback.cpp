/*
 * Supplies Video_Advance with an empty body, so calling it does nothing.
 */
#include "io/video_playback.h"

void Video_Advance() {}
