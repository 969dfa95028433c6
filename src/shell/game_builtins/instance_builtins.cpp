// Finding, counting, creating, copying, changing and destroying instances, and deactivating and
// reactivating them: all, by object and by region.
#include "shell/game_builtins/game_builtin_support.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "net/rollback/rollback_state.h"
#include "rooms/rooms/room.h"
#include "script/instances/object_definition.h"
#include "script/instances/room_instance_lists.h"
#include "shell/events/event_dispatch.h"
#include "shell/frame/tick.h"
#include "shell/objects/instance_destroy.h"
#include "shell/objects/instance_lifecycle.h"
#include "shell/objects/instance_queries.h"

#include <vector>

namespace {

// The live instances an iteration over the target meets, in the iterator's order.
std::vector<CInstance*> LiveInstancesOf(int32_t target, KWObjectBase* self, KWObjectBase* other)
{
    // The whole set is collected before the caller acts on it, so deactivating an instance cannot
    // disturb the iteration. The vector holds borrowed pointers.
    std::vector<CInstance*> found;
    InstanceIterator it;
    InstanceIterator::Init(it, target, self, other, false);
    for (KWObjectBase* each; (each = InstanceIterator::Next(it)) != nullptr; InstanceIterator::Advance(it)) {
        CInstance* instance = AsInstance(each);
        if (instance != nullptr && IsLive(instance)) found.push_back(instance);
    }
    return found;
}

void F_InstanceFind(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    const int32_t target = ArgInt32(args, 0), n = ArgInt32(args, 1);
    result = RValue_Real(Target_Noone);
    // Rejected before the conversion to size_t, which would turn -1 into a huge index.
    if (n < 0) return;
    const std::vector<CInstance*> found = LiveInstancesOf(target, self, other);
    // With three instances found, n from 0 to 2 picks one and n of 3 leaves the result at noone.
    if (size_t(n) < found.size()) result = InstanceResult(found[n]);
}

void F_InstanceExists(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    const uint32_t kind = RValueKind(&args[0]);
    // The kind is checked first, so undefined and arrays give false without being converted to a
    // number.
    const bool exists = kind != ValueKind_Undefined && kind != ValueKind_Array &&
                        InstanceExistsDirect(AsInstance(self), AsInstance(other), ArgInt32(args, 0));
    result = RValue_Real(exists ? 1 : 0);
}

void F_InstanceNumber(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    const int32_t target = ArgInt32(args, 0);
    // Self and other each name at most one instance, so the answer is 0 or 1, and an inactive one
    // counts as 0. Other targets go to the general count.
    if (target == Target_Self || target == Target_Other) {
        const CInstance* instance = AsInstance(target == Target_Self ? self : other);
        result = RValue_Real(instance != nullptr && IsLive(instance) ? 1 : 0);
        return;
    }
    result = RValue_Real(Command_InstanceCount(target));
}

// Only all and object indices are searched.
bool SearchedByDistance(int32_t target) { return target == Target_All || (target >= 0 && target < InstanceIdBase); }

void F_InstanceNearest(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const float x = ArgFloat(args, 0), y = ArgFloat(args, 1);
    const int32_t target = ArgInt32(args, 2);
    // Instance ids and the codes for self and other fail the test, so they give the real -4
    // without a search.
    result = InstanceResult(SearchedByDistance(target) ? Command_InstanceNearest(x, y, target) : nullptr);
}

void F_InstanceFurthest(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const float x = ArgFloat(args, 0), y = ArgFloat(args, 1);
    const int32_t target = ArgInt32(args, 2);
    result = InstanceResult(SearchedByDistance(target) ? Command_InstanceFurthest(x, y, target) : nullptr);
}

// An id as a real, not a reference.
void F_InstanceIdGet(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t n = ArgInt32(args, 0);
    result = RValue_Real(Target_Noone);
    RoomInstanceLists* room = CurrentRoomInstances();
    // The valid range is 0 to count - 1; with no room or an index outside it, the result stays at
    // noone.
    if (room == nullptr || n < 0 || n >= room->activeInstances.count) return;
    CInstance* instance = room->activeInstances.first;
    // The list has no random access, so each call walks from the head. Reading the ids by index in
    // a loop therefore costs quadratic time, and the order is that of the active list.
    for (int32_t i = 0; i < n && instance != nullptr; ++i) instance = instance->depthNext;
    if (instance != nullptr) result = RValue_Real(instance->id);
}

// The fifth argument, when given, must be a struct.
KWObjectBase* CreationStruct(int argc, const RValue* args)
{
    // Leaving out the struct is normal and gives null without an error; only a fifth argument of
    // the wrong kind is reported.
    if (argc <= 4) return nullptr;
    const RValue& given = args[4];
    if (RValueKind(&given) == ValueKind_Object && given.object != nullptr && given.object->objectKind == ObjectKind_Struct)
        return given.object;
    ScriptError("argument 5 needs to be a struct");
    return nullptr;
}

void F_InstanceCreateDepth(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const float x = ArgFloat(args, 0), y = ArgFloat(args, 1);
    const int32_t depth = ArgInt32(args, 2), object = ArgInt32(args, 3);
    KWObjectBase* initStruct = CreationStruct(argc, args);
    const CInstance* made = Command_CreateInstanceAtDepth(object, x, y, depth, nullptr, initStruct);
    // Failure gives a reference holding -1 here but -4 in F_InstanceCreateLayer, so a script
    // cannot test both in the same way.
    result = RValue_InstanceRef(made != nullptr ? made->id : Target_Self);
}

void F_InstanceCreateLayer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const float x = ArgFloat(args, 0), y = ArgFloat(args, 1);
    const int32_t object = ArgInt32(args, 3);
    KWObjectBase* initStruct = CreationStruct(argc, args);
    const CInstance* made =
        RValueKind(&args[2]) == ValueKind_String
            ? Command_CreateInstanceOnNamedLayer(object, x, y, ArgString(args, 2), nullptr, initStruct)
            : Command_CreateInstanceOnLayer(object, x, y, ArgInt32(args, 2), nullptr, initStruct);
    result = RValue_InstanceRef(made != nullptr ? made->id : Target_Noone);
}

void F_InstanceCopy(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const bool performEvents = ArgBool(args, 0);
    CInstance* source = AsInstance(self);
    // The copy needs a room to live in and an instance to copy from; without either the result is
    // the real -1.
    if (CurrentRoom == nullptr || source == nullptr) {
        result = RValue_Real(-1);
        return;
    }
    const int32_t id = Instance_TakeNextId();
    auto* copy = new CInstance(source->x, source->y, id, source->objectIndex, true);
    copy->CopyFrom(*source, true);
    // Assigned again after CopyFrom, so the copy keeps its fresh id whatever the copying wrote
    // there. Two instances with one id would make lookups by id ambiguous.
    copy->id = id;
    // Cleared before the copy enters the room, so that it does not arrive carrying the source's
    // mark of already being on a layer.
    copy->flags &= ~InstanceFlag_OnLayer;
    // Added before its events run, so that code in those events already finds the copy in the
    // room.
    CurrentRoom->AddInstance(copy);
    // Pre-create runs before create, with the copy as both self and other. Without events the copy
    // keeps the Created flag as CopyFrom left it.
    if (performEvents) {
        PerformEventSafe(copy, copy, EventType_PreCreate, 0);
        PerformEventSafe(copy, copy, EventType_Create, 0);
        copy->flags |= InstanceFlag_Created;
    }
    result = RValue_InstanceRef(copy->id);
}

// A managed object of a running rollback game changes only through the session.
void F_InstanceChange(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const int32_t object = ArgInt32(args, 0);
    const bool performEvents = ArgBool(args, 1);
    const CInstance* instance = AsInstance(self);
    // The definition may be null, so it is tested before its flags are read. The refusal needs
    // both a managed object and a running rollback session.
    if (instance != nullptr && instance->objectDefinition != nullptr &&
        (instance->objectDefinition->flags & ObjectFlag_Managed) && Run_IsRollbackRunning()) {
        ScriptError("Unable to change managed object: %s", ManagedChangeReason);
        return;
    }
    Command_ChangeInstance(self, object, performEvents);
}

void F_InstanceDestroy(RValue&, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    // The argument count is passed on because this builtin takes a variable number of arguments.
    DestroyInstancesDirect(AsInstance(self), AsInstance(other), argc, args);
}

void F_PositionDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Command_PositionDestroy(ArgFloat(args, 0), ArgFloat(args, 1));
}

void F_PositionChange(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const float x = ArgFloat(args, 0), y = ArgFloat(args, 1);
    Command_PositionChange(x, y, ArgInt32(args, 2), ArgBool(args, 3));
}

// The active instances, walked afresh on every call so that instances made since any earlier
// walk are reached: the room's active list, then, while activations of this pass are pending,
// the instances they took out of the deactivated list.
std::vector<CInstance*> InstanceSnapshot_Active()
{
    std::vector<CInstance*> found;
    RoomInstanceLists* room = CurrentRoomInstances();
    if (room == nullptr) return found;
    for (CInstance* i = room->activeInstances.first; i != nullptr; i = i->depthNext) {
        if (IsLive(i)) found.push_back(i);
    }
    // With no change pending, the deactivated list holds no instance that has just come back, so
    // the second walk can be left out.
    if (Run_ActivationChangeList.empty()) return found;
    for (CInstance* i = room->deactivatedInstances.first; i != nullptr; i = i->depthNext) {
        if (IsLive(i)) found.push_back(i);
    }
    return found;
}

// The deactivated instances: while changes of this pass are pending, those deactivated in it
// (still in the active list), then the room's deactivated list.
std::vector<CInstance*> InstanceSnapshot_Deactivated()
{
    std::vector<CInstance*> found;
    RoomInstanceLists* room = CurrentRoomInstances();
    if (room == nullptr) return found;
    if (!Run_ActivationChangeList.empty()) {
        for (CInstance* i = room->activeInstances.first; i != nullptr; i = i->depthNext) {
            // Instances destroyed in this pass are left out, although they may still be linked in
            // the active list.
            if ((i->flags & InstanceFlag_Deactivated) && !(i->flags & InstanceFlag_Destroyed)) found.push_back(i);
        }
    }
    // Taken without a filter, so this part may include instances already reactivated or destroyed;
    // the callers test each one with Reactivatable.
    for (CInstance* i = room->deactivatedInstances.first; i != nullptr; i = i->depthNext) found.push_back(i);
    return found;
}

// Guards the calling instance in F_InstanceDeactivateAll: one that is destroyed, or waiting for a
// managed destroy, must not be activated again.
bool MayComeBack(const CInstance* instance)
{
    return !(instance->flags & (InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending));
}

void F_InstanceDeactivateAll(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const bool notMe = ArgBool(args, 0);
    // The snapshot is complete before the first Deactivate, so changes to flags or lists cannot
    // cut the walk short.
    for (CInstance* instance : InstanceSnapshot_Active()) instance->Deactivate();
    CInstance* me = AsInstance(self);
    // The caller is deactivated with the rest and then brought back, rather than being skipped in
    // the loop.
    if (notMe && me != nullptr && MayComeBack(me)) me->Activate();
}

void F_InstanceDeactivateObject(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    for (CInstance* instance : LiveInstancesOf(ArgInt32(args, 0), self, other)) instance->Deactivate();
}

// A rectangle in room coordinates plus the side of it to act on. The edges belong to the region,
// so a box that only touches one is not outside.
struct Region {
    float left, top, right, bottom;
    // True selects the instances that overlap the rectangle, false those that lie entirely outside
    // it.
    bool inside;

    bool Outside(const SpriteBox& box) const
    {
        // The box is outside when a gap separates the two on at least one axis. With the region's
        // right edge at 100, a box starting at 100 still overlaps and one starting at 100.5 does
        // not.
        return left > box.right || box.left > right || top > box.bottom || box.top > bottom;
    }
    // The same test for a single point, with the edges counted as inside.
    bool OutsideByPosition(float x, float y) const { return y > bottom || top > y || x > right || x < left; }
};

Region ReadRegion(const RValue* args)
{
    const float left = ArgFloat(args, 0), top = ArgFloat(args, 1);
    const float width = ArgFloat(args, 2), height = ArgFloat(args, 3);
    // Width and height become far edges: 10, 20, 100, 50 gives a right edge of 110 and a bottom of
    // 70. A negative size is not reordered, so the right edge can end up left of the left one.
    return {left, top, left + width, top + height, ArgBool(args, 4)};
}

void F_InstanceDeactivateRegion(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const Region region = ReadRegion(args);
    const bool notMe = ArgBool(args, 5);
    for (CInstance* instance : InstanceSnapshot_Active()) {
        RefreshBox(instance);
        // The comparison covers both modes: with inside true it holds for boxes that are not
        // outside, with inside false for those that are.
        if (region.Outside(instance->Box()) != region.inside) instance->Deactivate();
    }
    CInstance* me = AsInstance(self);
    // Self is brought back only if it is now deactivated; one that the region did not affect is
    // left alone.
    if (notMe && me != nullptr && !(me->flags & InstanceFlag_Destroyed) && (me->flags & InstanceFlag_Deactivated))
        me->Activate();
}

// Filters the deactivated snapshot: an instance already activated in this pass has lost the flag
// and is skipped, and a destroyed one stays out.
bool Reactivatable(const CInstance* instance)
{
    return (instance->flags & InstanceFlag_Deactivated) && !(instance->flags & InstanceFlag_Destroyed);
}

void F_InstanceActivateAll(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    for (CInstance* instance : InstanceSnapshot_Deactivated()) {
        // Tested just before the call rather than when the snapshot was taken, so it sees any
        // change made by earlier activations in this loop.
        if (Reactivatable(instance)) instance->Activate();
    }
}

void F_InstanceActivateObject(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    ActivateInstances(AsInstance(self), AsInstance(other), ArgInt32(args, 0));
}

// Instances without a sprite or mask are judged by their position.
void F_InstanceActivateRegion(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const Region region = ReadRegion(args);
    for (CInstance* instance : InstanceSnapshot_Deactivated()) {
        if (!Reactivatable(instance)) continue;
        bool outside;
        // The box is refreshed and used only when there is a mask sprite to derive it from.
        if (instance->MaskSprite() != nullptr) {
            RefreshBox(instance);
            outside = region.Outside(instance->Box());
        } else {
            outside = region.OutsideByPosition(instance->x, instance->y);
        }
        // Same selection rule as in F_InstanceDeactivateRegion, so one region and mode pick the
        // same side in both.
        if (outside != region.inside) instance->Activate();
    }
}

}  // namespace

// The -1 for instance_destroy marks a variable argument count. The two create builtins are listed
// with 4, their required arguments; the optional struct is a fifth that CreationStruct detects
// through argc.
void InstanceBuiltins_Register()
{
    Builtin_Register("instance_find", F_InstanceFind, 2);
    Builtin_Register("instance_exists", F_InstanceExists, 1);
    Builtin_Register("instance_number", F_InstanceNumber, 1);
    Builtin_Register("instance_nearest", F_InstanceNearest, 3);
    Builtin_Register("instance_furthest", F_InstanceFurthest, 3);
    Builtin_Register("instance_id_get", F_InstanceIdGet, 1);
    Builtin_Register("instance_create_depth", F_InstanceCreateDepth, 4);
    Builtin_Register("instance_create_layer", F_InstanceCreateLayer, 4);
    Builtin_Register("instance_copy", F_InstanceCopy, 1);
    Builtin_Register("instance_change", F_InstanceChange, 2);
    Builtin_Register("instance_destroy", F_InstanceDestroy, -1);
    Builtin_Register("position_destroy", F_PositionDestroy, 2);
    Builtin_Register("position_change", F_PositionChange, 4);
    Builtin_Register("instance_deactivate_all", F_InstanceDeactivateAll, 1);
    Builtin_Register("instance_deactivate_object", F_InstanceDeactivateObject, 1);
    Builtin_Register("instance_deactivate_region", F_InstanceDeactivateRegion, 6);
    Builtin_Register("instance_activate_all", F_InstanceActivateAll, 0);
    Builtin_Register("instance_activate_object", F_InstanceActivateObject, 1);
    Builtin_Register("instance_activate_region", F_InstanceActivateRegion, 5);
}
