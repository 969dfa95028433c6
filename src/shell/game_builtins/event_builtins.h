// The miscellaneous module's builtins that run events, queue an async event, read and set the
// calling instance's alarms, and read and set the game speed. Each reads its registered number
// of arguments, so the module pads shorter calls. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

// event_inherited: the running event of the parent of the object whose code runs.
void F_EventInherited(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// event_perform (type, subtype) and event_user (n, subtype 10 + n of the other events): an event
// of self's own object; a script exception inside it is reported rather than passed on.
void F_EventPerform(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_EventUser(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// event_perform_object: (object, type, subtype) that object's event run on self; exceptions pass on.
void F_EventPerformObject(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// event_perform_async: (subtype, map) the ds_map becomes async_load of an async event delivered
// in a later frame, which destroys the map after the event: a script that keeps using it then
// finds "data structure does not exist".
void F_EventPerformAsync(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// alarm_get (index) and alarm_set (index, value) on self; -1 and nothing changed for an index
// outside 0..11 or a self that is no instance.
void F_AlarmGet(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_AlarmSet(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// game_set_speed (value, kind) and game_get_speed (kind): kind 0 frames per second, kind 1
// microseconds per frame; 0 while no speed is fixed. A negative speed is reported.
void F_GameSetSpeed(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
void F_GameGetSpeed(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
