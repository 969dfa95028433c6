// The one road by which an event reaches game code: PerformEvent finds the object's handler
// (inherited ones included), applies the rules for events while a room change is pending, refuses
// more than 32 nested dispatches, and keeps the current event state that error reports and the
// event builtins read. Main thread only.
// Invariant: the dispatch depth and the current event state are restored on every way out of a
// dispatch, an exception unwinding through it included.
#pragma once

#include "shell/events/event_context.h"

#include <cstdint>

class CInstance;
class KWObjectBase;
struct ScriptStateAtTry;

constexpr int32_t EventDispatchDepthLimit = 32;

extern int32_t EventDispatchDepth;

// Runs the handler of `objectIndex` for (type, subtype) with `receiver` as self. A receiver that
// is not an instance is reported and runs nothing.
void PerformEvent(KWObjectBase* receiver, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);

// event_inherited: the running event's handler of the parent of the object that owns the running
// handler, with the same self and other; nothing for an object without a parent.
void Event_PerformInherited(KWObjectBase* self, KWObjectBase* other);

// Without the instance check and the room-state rules (async events).
void PerformObjectEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);

// The event on every instance of the current room that is not inactive, in room order; nothing
// while a room change is pending.
void PerformEventAllInstances(int32_t type, int32_t subtype);

// Runs one moment of a timeline (a builtin or script by its function id, or event code, with self
// and other) as the current event of type EventType_Timeline; nothing while a room change is
// pending or for a moment without code.
void PerformTimelineMoment(CInstance* instance, CInstance* other, int32_t timelineIndex, int32_t moment);

// PerformEvent with the instance's own object, for the runner's own passes: a null instance runs
// nothing, and a script exception nobody caught goes to the uncaught-exception report.
void PerformEventSafe(CInstance* instance, CInstance* other, int32_t type, int32_t subtype);

// PerformEventSafe with self as other, for a pass over many instances: the pass takes the script
// state once, as every handler leaves it as it found it, and an uncaught exception puts it back.
void PerformEventInPass(const ScriptStateAtTry& state, CInstance* instance, int32_t type, int32_t subtype);
