// Where the skeletons' events go: other event 59 with the keyed event's data, and other event 58
// after each pose. The events subsystem, above the sprites, sets the sink at start-up; without
// one the events are dropped.
#pragma once

#include <cstdint>

class CInstance;

struct SkeletonEventSink {
    void (*animationEvent)(CInstance* instance, const char* name, int32_t track, int32_t intValue, float floatValue,
        const char* stringValue) = nullptr;
    void (*animationUpdate)(CInstance* instance) = nullptr;
};
void Skeleton_SetEventSink(const SkeletonEventSink& sink);
