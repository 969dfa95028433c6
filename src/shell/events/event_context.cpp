/*
 * Defines the current event state and keeps the last event name in a static string.
 */
#include "shell/events/event_context.h"

#include "shell/events/event_names.h"

#include <string>

EventContext CurrentEvent;

const char* Event_GetName(int32_t type, int32_t subtype)
{
    static std::string name;
    name = EventName(type, subtype);
    return name.c_str();
}
