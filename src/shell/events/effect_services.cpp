/*
 * Tells effects whether a Draw event with subtype 0 is running.
 */
#include "draw/effects/effect_services.h"

#include "script/instances/object_definition.h"
#include "shell/events/event_context.h"

bool FX_InDrawEvent() { return CurrentEvent.type == EventType_Draw && CurrentEvent.subtype == 0; }
