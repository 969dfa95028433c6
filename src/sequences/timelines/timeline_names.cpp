#include "sequences/timelines/timeline_names.h"

const char* TimeLine_GetName(int32_t) { return "<undefined>"; }
