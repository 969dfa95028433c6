/*
 * Answers the name "<undefined>" for whatever index it is given.
 */
#include "sequences/timeline_names.h"

const char* TimeLine_GetName(int32_t) { return "<undefined>"; }
