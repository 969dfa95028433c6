// The event that runs now: the object whose handler runs, the event type and subtype, and the
// action index within the handler. The event dispatch sets and restores it around every handler;
// error reports read it to say where an error happened. Main thread only.
#pragma once

#include <cstdint>

// Event types that are not object events.
constexpr int32_t EventType_ShaderCompile = -1;
constexpr int32_t EventType_RoomCreation = -2;
constexpr int32_t EventType_Timeline = 100000;

struct EventContext {
    int32_t object = -1;    // the object index; the room for room creation code, the timeline for a moment
    int32_t type = 0;
    int32_t subtype = 0;    // the moment's time step for a timeline
    int32_t actionIndex = 0;
};

extern EventContext CurrentEvent;

// The name of an event for error reports (the event names of the dispatch), valid until the next call.
const char* Event_GetName(int32_t type, int32_t subtype);
