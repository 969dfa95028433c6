/*
 * Dispatches an event's code index through the native function table; a null entry is skipped like
 * an index outside it.
 */
#include "core/code/event_code.h"

EventCodeTable EventCodes;

void EventCode_Execute(CInstance* self, CInstance* other, int32_t codeIndex)
{
    if (codeIndex < 0 || codeIndex >= EventCodes.count) return;
    const EventCodeFunction function = EventCodes.functions[codeIndex];
    if (function != nullptr) function(self, other);
}
