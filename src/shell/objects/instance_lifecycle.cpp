/*
 * Makes instances in CurrentRoom and turns existing ones into another object. The create commands
 * check the room and the object, find the layer if one is named, and all end in RunCreation, which
 * fixes the order of owner, pre-create event, creation struct and create event. The change
 * commands share Change, which runs the closing events under the old object and the opening events
 * under the new one. Instance_ApplyVariableStruct carries the struct's members over and rebinds
 * its methods.
 */
#include "shell/objects/instance_lifecycle.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/script_ref.h"
#include "core/values/value_copy.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/object_table.h"
#include "shell/events/event_dispatch.h"

#include <vector>

namespace {

bool ObjectExists(int32_t object)
{
    if (Object_IndexValid(object)) return true;
    ScriptError("Creating instance for non-existing object: %d", object);
    return false;
}

CInstance* RunCreation(CInstance* instance, KWObjectBase* owner, KWObjectBase* initStruct)
{
    // The owner is set before the first event, so that the events can already see it.
    if (owner != nullptr) {
        instance->flags |= InstanceFlags_MadeBySequence;
        instance->SetSequenceInstance(owner);
    }
    PerformEventSafe(instance, instance, EventType_PreCreate, 0);
    // Between the two events on purpose: the struct's values replace what the pre-create event
    // set, and the create event can read them.
    if (initStruct != nullptr) Instance_ApplyVariableStruct(instance, initStruct);
    PerformEventSafe(instance, instance, EventType_Create, 0);
    // Set only now, so code run by either event finds the instance not yet flagged as created.
    instance->flags |= InstanceFlag_Created;
    return instance;
}

CInstance* CreateOnLayer(int32_t object, float x, float y, RoomLayer* layer, KWObjectBase* owner,
                         KWObjectBase* initStruct)
{
    return RunCreation(CurrentRoom->CreateInstanceOnLayer(x, y, layer, object), owner, initStruct);
}

// Copies what the method calls and its captured scope, but not boundSelf; the caller must follow
// up with BindTo.
CScriptRef* BoundCopy(const CScriptRef* method)
{
    auto* copy = new CScriptRef();
    copy->script = method->script;
    copy->nativeFunction = method->nativeFunction;
    copy->nativeArgumentCount = method->nativeArgumentCount;
    copy->compiledFunction = method->compiledFunction;
    copy->prototypeObject = method->prototypeObject;
    copy->instanceOfHook = method->instanceOfHook;
    copy->constructHook = method->constructHook;
    copy->name = method->name;
    // Makes the copy the owner while its scope value is assigned, so that whatever the scope
    // refers to is booked on the copy.
    GcOwnerScope scope(copy);
    RValueAssign(&copy->scope, &method->scope);
    // The prototype was stored as a plain pointer, which the collector does not notice without the
    // barrier.
    GcWriteBarrier(copy, method->prototypeObject);
    return copy;
}

void BindTo(CScriptRef* method, CInstance* instance)
{
    // The old binding is released before its fields are overwritten by hand; the barrier at the
    // end then reports the new reference to the collector.
    RValueRelease(&method->boundSelf);
    method->boundSelf.kind = ValueKind_Object;
    method->boundSelf.flags = 0;
    method->boundSelf.object = instance;
    GcWriteBarrier(method, instance);
}

// The method the instance now holds under the id, when it is bound to the struct.
CScriptRef* MethodBoundTo(CInstance* instance, int32_t id, const KWObjectBase* initStruct)
{
    // Reads back what the instance really holds instead of relying on the value written, since the
    // write may have gone through an accessor that stored something else.
    const RValue* held = instance->FindMember(id);
    if (held == nullptr || RValueKind(held) != ValueKind_Object || held->object == nullptr ||
        held->object->objectKind != ObjectKind_Method)
        return nullptr;
    auto* method = static_cast<CScriptRef*>(held->object);
    // A method bound to any other object keeps its binding; only those bound to this very struct
    // are taken over.
    const bool boundToStruct = RValueKind(&method->boundSelf) == ValueKind_Object && method->boundSelf.object == initStruct;
    return boundToStruct ? method : nullptr;
}

// The instance itself lives on, so no destroyed mark is set. When its destroy has already begun,
// the two closing events are left out, but the object still changes and the opening events still
// run.
void Change(CInstance* instance, int32_t object, bool performEvents)
{
    if (performEvents && !(instance->flags & InstanceFlag_DestroyStarted)) {
        PerformEventSafe(instance, instance, EventType_Destroy, 0);
        PerformEventSafe(instance, instance, EventType_CleanUp, 0);
    }
    // Must stand between the two event pairs, because events are looked up through the instance's
    // current object.
    instance->ChangeObject(object);
    if (!performEvents) return;
    PerformEventSafe(instance, instance, EventType_PreCreate, 0);
    PerformEventSafe(instance, instance, EventType_Create, 0);
}

bool ChangeTargetExists(int32_t object)
{
    if (Object_IndexValid(object)) return true;
    ScriptError("Asking to change into non-existing object: %d", object);
    return false;
}

}  // namespace

CInstance* Command_CreateInstanceAtDepth(int32_t object, float x, float y, int32_t depth, KWObjectBase* owner,
                                         KWObjectBase* initStruct)
{
    // The room is tested first: without one the answer is a silent null, while a missing object
    // also raises a script error.
    if (CurrentRoom == nullptr || !ObjectExists(object)) return nullptr;
    return RunCreation(CurrentRoom->CreateInstanceAtDepth(x, y, depth, object), owner, initStruct);
}

CInstance* Command_CreateInstanceOnLayer(int32_t object, float x, float y, int32_t layerId, KWObjectBase* owner,
                                         KWObjectBase* initStruct)
{
    if (CurrentRoom == nullptr || !ObjectExists(object)) return nullptr;
    RoomLayer* layer = LayerFindById(CurrentRoom, layerId);
    if (layer == nullptr) {
        // An unknown layer id only prints to the debug console, unlike an unknown layer name,
        // which raises a script error.
        DebugConsolePrintf("Specified layer does not exist\n");
        return nullptr;
    }
    return CreateOnLayer(object, x, y, layer, owner, initStruct);
}

CInstance* Command_CreateInstanceOnNamedLayer(int32_t object, float x, float y, const char* layerName, KWObjectBase* owner,
                                              KWObjectBase* initStruct)
{
    if (CurrentRoom == nullptr || !ObjectExists(object)) return nullptr;
    RoomLayer* layer = LayerFindByName(CurrentRoom, layerName);
    if (layer == nullptr) {
        ScriptError("instance_create_layer :: specified layer \"%s\" does not exist", layerName);
        return nullptr;
    }
    return CreateOnLayer(object, x, y, layer, owner, initStruct);
}

// Writes each member through Variable_WriteBySlot, so built-in variables and accessors take part,
// then checks whether the instance now holds a method still bound to the struct. Such a method is
// replaced by a copy bound to the instance.
void Instance_ApplyVariableStruct(CInstance* instance, KWObjectBase* initStruct)
{
    // The ids are taken first: the writes may run accessors that change the struct.
    std::vector<int32_t> ids;
    initStruct->ForEachOwnMember([&](int32_t id, const RValue*) { ids.push_back(id); });
    for (int32_t id : ids) {
        // Looked up again for each id, as an earlier write may have removed the member.
        RValue* value = initStruct->FindMapMember(id);
        if (value == nullptr) continue;
        RValue copy{};
        // The write works on a copy of its own, because an accessor it runs could change or drop
        // the struct's value meanwhile.
        RValueSet(&copy, value);
        Variable_WriteBySlot(instance, id, ArrayIndex_None, &copy);
        RValueFree(&copy);
        CScriptRef* method = MethodBoundTo(instance, id, initStruct);
        if (method == nullptr) continue;
        // The instance gets a method object of its own, so binding it does not depend on what
        // later happens to the struct's.
        CScriptRef* own = BoundCopy(method);
        BindTo(own, instance);
        RValue held{};
        held.kind = ValueKind_Object;
        held.object = own;
        Variable_WriteBySlot(instance, id, ArrayIndex_None, &held);
        // From here on the method no longer counts as bound to the struct. If it also stands under
        // a later id, it is written as it is, already bound to the instance, and no second copy is
        // made.
        BindTo(method, instance);
    }
}

void Command_ChangeInstance(KWObjectBase* object, int32_t index, bool performEvents)
{
    if (!ChangeTargetExists(index)) return;
    if (object == nullptr || object->objectKind != ObjectKind_Instance) {
        ScriptError("not an instance");
        return;
    }
    auto* instance = static_cast<CInstance*>(object);
    // Changing into the object it already has does nothing at all, so no events run either.
    if (instance->objectIndex == index) return;
    Change(instance, index, performEvents);
}

void Command_PositionChange(float x, float y, int32_t object, bool performEvents)
{
    // The object is checked first, so a bad index raises its error even when there is no room.
    if (!ChangeTargetExists(object) || CurrentRoom == nullptr) return;
    // Filled before the first change, because events and the object change itself may alter the
    // active list.
    std::vector<CInstance*> covering;
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->depthNext)
        if (instance->objectIndex != object && instance->CollidePoint(x, y, true)) covering.push_back(instance);
    for (CInstance* instance : covering) Change(instance, object, performEvents);
}
