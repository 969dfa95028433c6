#include "io/video/video_playback.h"

void Video_Advance() {}
