/*
 * Defines the current event state and formats events by number, like "event 3.1".
 */
#include "shell/event_context.h"

#include <cstdio>

EventContext CurrentEvent;

const char* Event_GetName(int32_t type, int32_t subtype)
{
    static char name[512];
    std::snprintf(name, sizeof name, "event %d.%d", type, subtype);
    return name;
}
