/*
 * Keeps the path as a growing array of borrowed pointers, where each push is to be matched by a
 * pop.
 */
#include "sequences/model/track_path.h"

#include "core/memory/memory_manager.h"

TrackPathStack TrackPath;

void TrackPath_Push(void* object)
{
    // Capacity runs 1, 2, 4, 8, so a fifth push grows it from 4 to 8; popping never shrinks it.
    if (TrackPath.count == TrackPath.capacity) {
        TrackPath.capacity = TrackPath.capacity == 0 ? 1 : TrackPath.capacity * 2;
        MemoryManager_ReallocPtr(TrackPath.items, sizeof(void*) * uint64_t(TrackPath.capacity), __FILE__, __LINE__);
    }
    TrackPath.items[TrackPath.count++] = object;
}

int32_t TrackPath_Pop()
{
    if (TrackPath.count > 0) --TrackPath.count;
    return TrackPath.count;
}
