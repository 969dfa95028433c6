// The track path: one stack of the nested tracks, keys and sequences on the way to the element
// being evaluated or drawn, which the per-element maps use as their key. Main thread only.
#pragma once

#include <cstdint>

struct TrackPathStack {
    int32_t count = 0;
    int32_t capacity = 0;
    void** items = nullptr;
};

extern TrackPathStack TrackPath;

void TrackPath_Push(void* object);
// Returns the new count; an empty stack stays empty.
int32_t TrackPath_Pop();
