/*
 * Runs an object's handler for an event and keeps the current event state correct across nested
 * dispatches. PerformEvent checks the receiver and the room state, then hands over to
 * PerformObjectEvent, which looks up the handler and executes it. The pass over all instances and
 * the exception-catching entry both go through PerformEvent. A scope object saves the state on
 * entry and puts it back on return or unwinding.
 */
#include "shell/event_dispatch.h"

#include "core/instance.h"
#include "core/script_error.h"
#include "core/script_exception.h"
#include "rooms/room.h"
#include "shell/instance_table.h"
#include "shell/object_table.h"
#include "shell/runner_state.h"

int32_t EventDispatchDepth = 0;

namespace {

constexpr uint32_t InstanceFlag_Persistent = 0x40;
// Create, destroy, alarm, other and pre-create: the events that still run while a room change
// is pending.
constexpr uint32_t EventsDuringRoomChange = 0x4087;

// Holds one level of dispatch depth and the event state of the dispatch it interrupted.
class DispatchScope {
public:
    DispatchScope() : saved_(CurrentEvent) { ++EventDispatchDepth; }
    ~DispatchScope()
    {
        CurrentEvent = saved_;
        --EventDispatchDepth;
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    EventContext saved_;
};

// Clean-up ignores a pending room change and is stopped only by a pending script error. Other
// types run freely with no change pending; otherwise the instance or the room must be persistent.
bool RoomStateAllows(const CInstance* instance, int32_t type)
{
    if (type == EventType_CleanUp) return !ScriptErrors.pending;
    if (PendingRoomCode == -1) return true;
    if (!(instance->flags & InstanceFlag_Persistent) && !CurrentRoom->persistent) return false;
    // The range test comes first because shifting by a negative or too large count is undefined.
    // Type 7 gives 0x4087 >> 7 = 0x81, odd, so it runs; type 3 gives 0x810, even, so it does not.
    return type >= 0 && type <= EventType_PreCreate && ((EventsDuringRoomChange >> type) & 1);
}

}  // namespace

void PerformObjectEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    const CObjectDef* definition = ObjectHash_Find(objectIndex);
    if (definition == nullptr) return;
    const CEvent* event = definition->FindEvent(type, subtype);
    if (event == nullptr) return;
    // Made only once a handler is found, so events without one use no depth.
    DispatchScope scope;
    // The scope has already counted this dispatch, so a dispatch at exactly the limit still runs.
    if (EventDispatchDepth > EventDispatchDepthLimit) {
        ScriptError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    CurrentEvent = {event->owner, type, subtype};
    event->Execute(instance, other);
}

void PerformEvent(KWObjectBase* receiver, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    if (receiver == nullptr || receiver->objectKind != ObjectKind_Instance) {
        ScriptError("Attempt to dispatch event on non-instance object");
        return;
    }
    auto* instance = static_cast<CInstance*>(receiver);
    if (CurrentRoom == nullptr || !RoomStateAllows(instance, type)) return;
    PerformObjectEvent(instance, other, objectIndex, type, subtype);
}

void PerformEventAllInstances(int32_t type, int32_t subtype)
{
    if (PendingRoomCode != -1 || CurrentRoom == nullptr) return;
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr;) {
        // Read before the handler runs, as the handler may change this instance's links.
        CInstance* next = instance->depthNext;
        if (!(instance->flags & InstanceFlags_Inactive))
            PerformEvent(instance, instance, instance->objectIndex, type, subtype);
        instance = next;
    }
}

void PerformEventSafe(CInstance* instance, CInstance* other, int32_t type, int32_t subtype)
{
    if (instance == nullptr) return;
    try {
        PerformEvent(instance, other, instance->objectIndex, type, subtype);
    } catch (const KWVSLException& exception) {
        // Unwinding has already restored CurrentEvent and the depth here.
        HandleUncaughtException(&exception.value);
    }
}
