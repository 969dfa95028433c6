// The builtins that act on whole layers of the target room: making, finding, listing, moving,
// hiding, scrolling and destroying them, their instances, shaders and scripts, the target room
// and the forced draw depth. Main thread only.
#include "rooms/layer_builtins/layer_builtins.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "rooms/layer_builtins/layer_arguments.h"
#include "rooms/layers/layer_lists.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// layer_has_instance reads a number below this as an object index and a number from it upwards as
// an instance id.
constexpr int32_t FirstInstanceId = 100000;

void F_LayerGetTargetRoom(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, LayerTargetRoomIndex);
}

// Writes no result and does not look at the argument count.
void F_LayerResetTargetRoom(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { LayerTargetRoomIndex = -1; }

void F_LayerGetAll(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    // The -1 stays when the count is wrong or there is no target room. A room whose layers are all
    // dynamic gets past both checks and answers with a list of length 0 instead.
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = LayerGetTargetRoom();
    if (room == nullptr) return;
    std::vector<double> ids;
    // Dynamic layers are left out and the others keep the order of the room's list: layers 3, 4
    // (dynamic) and 7 come back as 3, 7.
    for (const RoomLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        if (!layer->dynamic) ids.push_back(layer->id);
    BuiltinResult_RealArray(result, ids.data(), int32_t(ids.size()));
}

void F_LayerIsDrawDepthForced(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, LayerForcedDrawDepth.forced ? 1 : 0);
}

void F_LayerGetForcedDepth(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, LayerForcedDrawDepth.depth);
}

// Unlike the builtins that go through LayerFromArg, this one reads its argument as a name only, so
// an id is not looked up as an id here. A name that no layer has leaves -1 without a console line.
void F_LayerGetId(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, "layer_get_id() - wrong number of arguments")) return;
    if (const RoomLayer* layer = LayerFindByName(LayerGetTargetRoom(), ArgString(args, 0)))
        BuiltinResult_Real(result, layer->id);
}

void F_LayerGetIdAtDepth(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const double none = -1;
    // The result is an array on every path, so a script can index it without testing its type
    // first. Failure and "no such layer" both give the single entry -1.
    BuiltinResult_RealArray(result, &none, 1);
    CRoom* room = LayerGetTargetRoom();
    // The room is tested before the count, so a wrong count goes unreported when there is no
    // target room.
    if (room == nullptr || !ArgCountIs(argc, 1, "layer_get_id_at_depth() - takes a single argument")) return;
    const int32_t depth = ArgInt32(args, 0);
    std::vector<double> ids;
    for (const RoomLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        if (!layer->dynamic && layer->depth == depth) ids.push_back(layer->id);
    // Only a non-empty match replaces the preset. With layers 5 and 9 at depth 100, asking for 100
    // gives 5, 9, while asking for 200 keeps the one-entry array with -1.
    if (!ids.empty()) BuiltinResult_RealArray(result, ids.data(), int32_t(ids.size()));
}

void F_LayerGetDepth(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // A layer may itself lie at depth -1, so the number alone does not tell success from failure;
    // the console line is what marks a missing layer.
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, "layer_get_depth() - wrong number of arguments")) return;
    if (const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0))
        BuiltinResult_Real(result, layer->depth);
    else
        DebugConsolePrintf("layer_get_depth() - layer not found in current room\n");
}

// The result is -1 after a successful destroy as well, so it carries no news of success. A script
// that needs to know can ask layer_exists.
void F_LayerDestroy(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, "layer_destroy() - wrong number of arguments")) return;
    CRoom* room = LayerGetTargetRoom();
    if (const RoomLayer* layer = LayerFromArg(room, args, 0))
        LayerDestroy(room, layer->id);
    else
        DebugConsolePrintf("layer_destroy() - layer not found in current room\n");
}

// Every removal runs a destroy event, which may move or remove elements or destroy the layer, so
// the walk works from the ids it collected first and looks each one up again.
void F_LayerDestroyInstances(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, "layer_destroy_instances() - takes one argument")) return;
    CRoom* room = LayerGetTargetRoom();
    if (room == nullptr) return;
    const RoomLayer* layer = LayerFromArg(room, args, 0);
    if (layer == nullptr) {
        DebugConsolePrintf("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // The id is copied out now because the layer pointer may no longer be valid after the first
    // destroy event. From here on the layer is reached only through this id.
    const int32_t layerId = layer->id;
    std::vector<int32_t> ids;
    // Only instance elements are collected. Tilemaps, sprites and other kinds stay on the layer,
    // and so does an instance that a destroy event adds during the walk, as its id is not in the
    // list.
    for (const LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
        if (element->kind == LayerElement_Instance) ids.push_back(element->id);
    for (int32_t id : ids) {
        const RoomLayer* still = LayerFindById(room, layerId);
        // With the layer gone there is nothing left to empty, so the remaining ids are dropped.
        if (still == nullptr) return;
        RoomLayer* holder = nullptr;
        // An element is removed only while it is still on this layer. With ids 11, 12 and 13, if
        // the event of 11 moves 12 to another layer, 12 is found there, fails the comparison and
        // survives, and 13 is still removed.
        if (LayerElementFindById(room, id, &holder) != nullptr && holder == still)
            LayerElementRemove(room, id, false, true);
    }
}

void F_LayerGetVisible(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // A missing layer reads as hidden, with the console line as the only difference.
    BuiltinResult_Real(result, 0);
    if (!ArgCountIs(argc, 1, "layer_get_visible() - wrong number of arguments")) return;
    if (const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0))
        BuiltinResult_Real(result, layer->visible ? 1 : 0);
    else
        DebugConsolePrintf("layer_get_visible() - could not find specified layer in current room\n");
}

// A missing layer is a normal answer here, so unlike the other queries of this kind it prints
// nothing.
void F_LayerExists(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, 0);
    if (!ArgCountIs(argc, 1, "layer_exists() - wrong number of arguments")) return;
    if (LayerFromArg(LayerGetTargetRoom(), args, 0) != nullptr) BuiltinResult_Real(result, 1);
}

// The getters of a layer's offsets and speeds: "<name>() - wrong number of arguments", silent when
// the layer is missing.
template <float RoomLayer::*Field>
void F_GetLayerFloat(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // An offset or speed of 0 is also a normal value, so a script cannot tell a missing layer from
    // a resting one by this result.
    BuiltinResult_Real(result, 0);
    if (!ArgCountIs(argc, 1)) return;
    if (const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0)) BuiltinResult_Real(result, layer->*Field);
}

// The setters matching the getters above, one instance per field chosen by the member pointer. The
// result is -1 whether or not the value was stored, and a missing layer is passed over silently.
template <float RoomLayer::*Field>
void F_SetLayerFloat(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    if (RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0)) layer->*Field = ArgFloat(args, 1);
}

// Hands back the script value as stored on the layer, whatever its kind, which is why it goes
// through RValueSet and not through a real result. Without a layer the -1 stays.
template <RValue RoomLayer::*Script>
void F_GetLayerScript(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    if (const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0)) RValueSet(&result, &(layer->*Script));
}

void F_LayerGetShader(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, "layer_get_shader() - wrong number of arguments")) return;
    if (const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0)) BuiltinResult_Real(result, layer->shader);
}

// The index is stored as read, with no room lookup at this point; layer_get_target_room returns
// the same number.
void F_LayerSetTargetRoom(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    LayerTargetRoomIndex = ArgInt32(args, 0);
}

void F_LayerGetAllElements(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, "layer_get_all_elements() - takes one argument")) return;
    CRoom* room = LayerGetTargetRoom();
    if (room == nullptr) return;
    const RoomLayer* layer = LayerFromArg(room, args, 0);
    if (layer == nullptr) {
        DebugConsolePrintf("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<double> ids;
    for (const LayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        // The cast is valid only after the kind test. Other kinds get a null instance here, which
        // the next test takes as "list it".
        const CInstance* instance =
            element->kind == LayerElement_Instance ? static_cast<const LayerInstanceElement*>(element)->instance : nullptr;
        // Leaves out instance elements whose instance carries one of the InstanceFlags_GoneById
        // flags. An instance element with no instance bound yet is still listed, as are all
        // elements of other kinds.
        if (instance == nullptr || (instance->flags & InstanceFlags_GoneById) == 0) ids.push_back(element->id);
    }
    BuiltinResult_RealArray(result, ids.data(), int32_t(ids.size()));
}

void F_LayerGetName(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
    // A layer without a name gives an empty string and a missing layer gives the number -1, so the
    // type of the result separates the two cases.
    if (const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0))
        RValueSetString(&result, layer->name != nullptr ? layer->name : "");
}

// The element of the id argument, with the warnings the element queries share; null after one.
LayerElement* QueriedElement(const char* builtin, const RValue* args)
{
    CRoom* room = LayerGetTargetRoom();
    if (room == nullptr) {
        DebugConsolePrintf("%s() - room is invalid\n", builtin);
        return nullptr;
    }
    LayerElement* element = LayerElementFindById(room, ArgInt32(args, 0), nullptr);
    if (element == nullptr) DebugConsolePrintf("%s() - can't find specified element\n", builtin);
    return element;
}

void F_LayerGetElementLayer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
    const LayerElement* element = QueriedElement("layer_get_element_layer", args);
    if (element == nullptr) return;
    // An element can be found and still have no layer. That case gets its own message, and the
    // result stays -1 as for an unknown element.
    if (element->layer == nullptr)
        DebugConsolePrintf("layer_get_element_layer() - element is not on a valid layer\n");
    else
        BuiltinResult_Real(result, element->layer->id);
}

void F_LayerGetElementType(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
    if (const LayerElement* element = QueriedElement("layer_get_element_type", args))
        BuiltinResult_Real(result, element->kind);
}

void F_LayerCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    // The name is optional, so the check is for a minimum and not for the exact count used
    // elsewhere. Arguments after the second are ignored.
    if (argc < 1) {
        ScriptError("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = ArgInt32(args, 0);
    RoomLayer* layer = LayerCreate(LayerGetTargetRoom(), depth, argc >= 2 ? ArgString(args, 1) : nullptr);
    // A layer left without a name is named after its id in lower-case hexadecimal: id 26 becomes
    // "_layer_1a". This has to follow LayerCreate, which supplies the id.
    if (layer->name == nullptr) {
        // Eight hexadecimal digits cover any 32-bit id, and the ninth character is the terminator.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%x", uint32_t(layer->id));
        // The joined string is a temporary that ends with this statement, so the layer must get
        // its own copy.
        layer->name = MemoryManager_StrDup((std::string("_layer_") + hex).c_str());
    }
    BuiltinResult_Real(result, layer->id);
}

// A room that is not running knows only the instance id: its element is bound when the room
// starts. An element left on another layer by the integrity fault stays, and no second element
// is made for the same id.
void AddInstanceIdToLayer(CRoom* room, RoomLayer* layer, int32_t instanceId)
{
    // The map leads from the instance id to the element that already stands for it. An entry whose
    // element has no layer is passed over and a new element is made.
    if (auto* entry = room->instanceElementMap.Find(instanceId); entry != nullptr && entry->value->layer != nullptr) {
        LayerElement* old = entry->value;
        // The layer is looked up again by id and then compared by address, so the old element is
        // unlinked only when the room's own list holds the very layer the element points to.
        RoomLayer* found = LayerFindById(room, old->layer->id);
        if (found != nullptr && found != old->layer) {
            DebugConsolePrintf("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, found->id);
            return;
        }
        if (found != nullptr) {
            // The room and the map must drop the old element before it is recycled. The pool can
            // hand the same memory out again, even to the request below, and a leftover entry
            // would then point to an element with another meaning.
            Room_ForgetElement(room, old);
            room->instanceElementMap.Remove(instanceId);
            List_Remove(found->elements, old);
            LayerElement_Recycle(old);
            // A dynamic layer that just lost its last element is destroyed with it. The target
            // layer is exempt: it may be empty at this moment, but the new element goes into it
            // next.
            if (found != layer && found->dynamic && found->elements.count == 0) LayerDestroy(room, found->id);
        }
    }
    auto* element = static_cast<LayerInstanceElement*>(LayerPool_TakeElement(LayerElement_Instance));
    // The instance id names the instance to bind later, while the element gets a number of its own
    // from the element counter. Queries by element id need the second, not the first.
    element->instanceId = instanceId;
    element->id = LayerElement_NextId();
    LayerInsertElement(room, layer, element, false);
}

void F_LayerAddInstance(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2, "layer_add_instance() - wrong number of arguments")) return;
    CRoom* room = LayerGetTargetRoom();
    RoomLayer* layer = LayerFromArg(room, args, 0);
    if (layer == nullptr) {
        ScriptError("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t instanceId = ArgInt32(args, 1);
    // Only the current room goes on to look up a live instance. For any other room the id is taken
    // as given, without a check that such an instance exists.
    if (room != CurrentRoom) return AddInstanceIdToLayer(room, layer, instanceId);
    CInstance* instance = Instance_FindById(instanceId);
    if (instance == nullptr) {
        ScriptError("layer_add_instance() - could not find specified instance");
        return;
    }
    // The instance leaves its present layer before it joins the new one, so that it does not end
    // up with elements on two layers. The result stays -1 after success too.
    LayerRemoveInstance(room, instance);
    LayerAddInstance(room, layer, instance);
}

// True when at least one bound instance on the layer is of `object` or of an object that descends
// from it. Elements with no instance yet cannot be judged and are skipped.
bool LayerHoldsObject(const RoomLayer* layer, int32_t object)
{
    for (const LayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        if (element->kind != LayerElement_Instance) continue;
        const CInstance* instance = static_cast<const LayerInstanceElement*>(element)->instance;
        if (instance == nullptr) continue;
        // The direct match comes first and needs no object definition; the parent chain is
        // consulted only when it fails.
        if (instance->objectIndex == object) return true;
        const CObjectDef* definition = ObjectHash_Find(instance->objectIndex);
        if (definition != nullptr && definition->IsDescendantOf(object)) return true;
    }
    return false;
}

void F_LayerHasInstance(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Bool(result, false);
    if (!ArgCountIs(argc, 2, "layer_has_instance() - wrong number of arguments")) return;
    const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0);
    if (layer == nullptr) {
        DebugConsolePrintf("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t target = ArgInt32(args, 1);
    // The size of the number picks the question: 12 asks whether the layer holds an instance of
    // object 12 or its descendants, 100012 asks about that one instance.
    if (target < FirstInstanceId) return BuiltinResult_Bool(result, LayerHoldsObject(layer, target));
    const CInstance* instance = Instance_FindById(target);
    if (instance == nullptr) {
        DebugConsolePrintf("layer_has_instance() - could not find specified instance\n");
        return;
    }
    // Both tests are needed: the layer id on the instance counts only while the flag says that it
    // is on a layer. Code that moves an instance must therefore keep the two in step, as
    // layer_element_move does.
    BuiltinResult_Bool(result, (instance->flags & InstanceFlag_OnLayer) != 0 && instance->layer == layer->id);
}

void F_LayerSetVisible(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2, "layer_set_visible() - wrong number of arguments")) return;
    if (RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0))
        layer->visible = ArgBool(args, 1);
    else
        DebugConsolePrintf("layer_set_visible() - could not find specified layer in current room\n");
}

// Store and Has must belong to the same script slot, as the registrations pair them. Has is asked
// after Store, so it judges the new value: setting a script makes the layer script instance, while
// clearing one does not.
template <void (*Store)(RoomLayer*, const RValue*), bool (*Has)(const RoomLayer*)>
void F_SetLayerScript(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    Store(layer, &args[1]);
    if (Has(layer)) LayerScriptInstance_Make();
}

void F_LayerShader(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2, "layer_shader() - wrong number of arguments")) return;
    // The shader index is kept as read, with no lookup here, and layer_get_shader gives the same
    // number back.
    if (RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0)) layer->shader = ArgInt32(args, 1);
}

void F_LayerDepth(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = LayerGetTargetRoom();
    if (room == nullptr) return;
    RoomLayer* layer = LayerFromArg(room, args, 0);
    if (layer == nullptr) {
        DebugConsolePrintf("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = ArgInt32(args, 1);
    // An unchanged depth ends here, so the layer is not repositioned and none of its instances is
    // queued for a depth change.
    if (depth == layer->depth) return;
    LayerSetDepth(room, layer, depth, false);
    for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        // Elements of other kinds have no instance to update, and neither has an instance element
        // that is not bound yet.
        if (element->kind != LayerElement_Instance || AsInstance(element)->instance == nullptr) continue;
        CInstance* instance = AsInstance(element)->instance;
        // Each instance carries its own copy of the depth, which has to follow the layer's. Moving
        // a layer with three bound instances and a tilemap from 100 to 50 sets three instances to
        // 50 and queues those three.
        instance->depth = float(depth);
        PendingList_Add(Run_DepthChangeList, instance);
    }
}

void F_LayerElementMove(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2, "layer_element_move() - takes two parameters")) return;
    CRoom* room = LayerGetTargetRoom();
    if (room == nullptr) {
        DebugConsolePrintf("layer_element_move() - room is invalid\n");
        return;
    }
    LayerElement* element = LayerElementFindById(room, ArgInt32(args, 0), nullptr);
    if (element == nullptr) {
        DebugConsolePrintf("layer_element_move() - can't find specified element\n");
        return;
    }
    // The target is read as an id only; unlike most layer arguments, a layer name is not looked up
    // here.
    RoomLayer* target = LayerFindById(room, ArgInt32(args, 1));
    if (target == nullptr) {
        DebugConsolePrintf("layer_element_move() - can't find target layer\n");
        return;
    }
    // Moving an element to its own layer changes nothing, not even its place in the list.
    if (target == element->layer) return;
    // An element is linked through its own next pointer, so it can be in one list at a time and
    // must leave the old one before it is inserted into the other.
    if (element->layer != nullptr) List_Remove(element->layer->elements, element);
    CInstance* instance = element->kind == LayerElement_Instance ? AsInstance(element)->instance : nullptr;
    // The instance's layer id and flag are what layer_has_instance reads, so they are changed
    // together with the move. An unbound instance element has nothing to update.
    if (instance != nullptr) {
        instance->layer = target->id;
        instance->flags |= InstanceFlag_OnLayer;
    }
    LayerInsertElement(room, target, element, false);
    // Runs last, when both the element and the instance already name the target layer.
    if (instance != nullptr) LayerRepositionInstance(room, instance);
}

void F_LayerForceDrawDepth(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (!ArgCountIs(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
    LayerForcedDrawDepth.forced = ArgBool(args, 0);
    // The depth is stored even when forcing is switched off, and layer_get_forced_depth still
    // returns it. Values outside the limit are cut to it: 20000 becomes 16000 and -20000 becomes
    // -16000.
    LayerForcedDrawDepth.depth = std::clamp(float(ArgInt32(args, 1)), -DrawDepthLimit, DrawDepthLimit);
}

}  // namespace

// The last number of each entry is an argument count, yet most functions check the count
// themselves. layer_create is entered with 2 although its second argument may be left out. An
// entry inserted in the middle shifts the index of those after it.
void LayerBuiltins_Register()
{
    Builtin_Register("layer_get_target_room", F_LayerGetTargetRoom, 0);
    Builtin_Register("layer_reset_target_room", F_LayerResetTargetRoom, 0);
    Builtin_Register("layer_get_all", F_LayerGetAll, 0);
    Builtin_Register("layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0);
    Builtin_Register("layer_get_forced_depth", F_LayerGetForcedDepth, 0);
    Builtin_Register("layer_get_id", F_LayerGetId, 1);
    Builtin_Register("layer_get_id_at_depth", F_LayerGetIdAtDepth, 1);
    Builtin_Register("layer_get_depth", F_LayerGetDepth, 1);
    Builtin_Register("layer_destroy", F_LayerDestroy, 1);
    Builtin_Register("layer_destroy_instances", F_LayerDestroyInstances, 1);
    Builtin_Register("layer_get_visible", F_LayerGetVisible, 1);
    Builtin_Register("layer_exists", F_LayerExists, 1);
    // The field getters and setters share one template each; the member pointer alone decides
    // which field a name reaches.
    Builtin_Register("layer_get_x", F_GetLayerFloat<&RoomLayer::x>, 1);
    Builtin_Register("layer_get_y", F_GetLayerFloat<&RoomLayer::y>, 1);
    Builtin_Register("layer_get_hspeed", F_GetLayerFloat<&RoomLayer::hspeed>, 1);
    Builtin_Register("layer_get_vspeed", F_GetLayerFloat<&RoomLayer::vspeed>, 1);
    Builtin_Register("layer_get_script_begin", F_GetLayerScript<&RoomLayer::beginScript>, 1);
    Builtin_Register("layer_get_script_end", F_GetLayerScript<&RoomLayer::endScript>, 1);
    Builtin_Register("layer_get_shader", F_LayerGetShader, 1);
    Builtin_Register("layer_set_target_room", F_LayerSetTargetRoom, 1);
    Builtin_Register("layer_get_all_elements", F_LayerGetAllElements, 1);
    Builtin_Register("layer_get_name", F_LayerGetName, 1);
    Builtin_Register("layer_get_element_layer", F_LayerGetElementLayer, 1);
    Builtin_Register("layer_get_element_type", F_LayerGetElementType, 1);
    Builtin_Register("layer_create", F_LayerCreate, 2);
    Builtin_Register("layer_add_instance", F_LayerAddInstance, 2);
    Builtin_Register("layer_has_instance", F_LayerHasInstance, 2);
    Builtin_Register("layer_set_visible", F_LayerSetVisible, 2);
    Builtin_Register("layer_x", F_SetLayerFloat<&RoomLayer::x>, 2);
    Builtin_Register("layer_y", F_SetLayerFloat<&RoomLayer::y>, 2);
    Builtin_Register("layer_hspeed", F_SetLayerFloat<&RoomLayer::hspeed>, 2);
    Builtin_Register("layer_vspeed", F_SetLayerFloat<&RoomLayer::vspeed>, 2);
    // Each name needs both functions of its own slot; a mixed pair would store one script and test
    // the other.
    Builtin_Register("layer_script_begin", F_SetLayerScript<LayerSetScriptBegin, LayerHasScriptBegin>, 2);
    Builtin_Register("layer_script_end", F_SetLayerScript<LayerSetScriptEnd, LayerHasScriptEnd>, 2);
    Builtin_Register("layer_shader", F_LayerShader, 2);
    Builtin_Register("layer_depth", F_LayerDepth, 2);
    Builtin_Register("layer_element_move", F_LayerElementMove, 2);
    Builtin_Register("layer_force_draw_depth", F_LayerForceDrawDepth, 2);
}
