/*
 * Reads and writes the builtin variables that belong to one instance, through tables that pair
 * each name with a getter and an optional setter. Most entries are templates over a field, flag or
 * method, so one body serves many variables; a setter is written out where a change must also
 * reach the collision tree, the depth-change list or the room's layers. Path and timeline numbers
 * sit in a separate record that an instance may lack. InstanceVariables_Register files the tables
 * in order, and the motion names must be registered before MarkMotionFloatFields looks them up.
 */
#include "shell/variables/instance_variables.h"

#include "core/builtins/builtin_arguments.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "gfx/device/graphics_device.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "shell/events/event_passes.h"
#include "shell/frame/tick.h"
#include "shell/variables/physics_variables.h"
#include "shell/variables/variable_registration.h"
#include "shell/variables/variable_conversions.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string_view>

namespace {

bool GetId(CInstance* self, int32_t, RValue* result)
{
    // The id of the prototype instance every object's instances share is no reference.
    const char* name = self->className;
    // The null test comes first because a string_view must not be built from null, and the view
    // makes this a comparison of text rather than of addresses. Other instances answer a
    // reference, not a plain number.
    if (name != nullptr && std::string_view(name) == "Object") return AnswerReal(result, -1);
    *result = RValue_InstanceRef(self->id);
    return true;
}

// Turning solid on marks the bounding box for recomputing and queues the instance for the
// collision tree. Turning it off does not always take the instance out, since it may be relevant
// to the tree for another reason.
bool SetSolid(CInstance* self, int32_t, RValue* value)
{
    if (RoundedNonZero(value)) {
        self->flags |= InstanceFlag_Solid | InstanceFlag_BoundingBoxDirty;
        CollisionTree_QueueInstance(self);
        return true;
    }
    self->flags &= ~InstanceFlag_Solid;
    // Asked after the flag is cleared, so that the test sees the instance as no longer solid.
    if (!CollisionTree_IsRelevant(self)) CollisionTree_RemoveInstance(self);
    return true;
}

// The new depth can be read back at once, while the instance itself is only put on the
// depth-change list here.
bool SetDepth(CInstance* self, int32_t, RValue* value)
{
    const float depth = NarrowedValue(value);
    // Compared after narrowing to float. The double 0.1 differs from its float form, so comparing
    // before narrowing would queue the instance again at each assignment of the same value.
    if (depth == self->depth) return true;
    self->depth = depth;
    PendingList_Add(Run_DepthChangeList, self);
    return true;
}

// The box is worked out only when an edge is read while the dirty flag is set, which lets code
// that changes an instance just mark it. The edges are indexed 0 left, 1 top, 2 right and 3
// bottom.
bool AnswerBoxEdge(CInstance* self, int32_t edge, RValue* result)
{
    if (self->flags & InstanceFlag_BoundingBoxDirty) self->ComputeBoundingBox(true);
    return AnswerReal(result, self->boundingBox[edge]);
}

// Sprite measures times the instance's scale; 0 without a sprite.
template <int32_t CSprite::*Field, float CInstance::*Scale>
bool GetSpriteMeasure(CInstance* self, int32_t, RValue* result)
{
    const CSprite* sprite = Sprite_GetByIndex(self->spriteIndex);
    // The product is taken in float and only then widened. The sign of the scale carries through:
    // a sprite 32 wide at scale -2 answers -64.
    return AnswerReal(result, sprite != nullptr ? float(sprite->*Field) * self->*Scale : 0.0);
}

// Any non-zero speed means the image is animating, which is answered as -1; only a stopped image
// answers its frame.
bool GetImageSingle(CInstance* self, int32_t, RValue* result)
{
    if (self->imageSpeed != 0) return AnswerReal(result, -1);
    return AnswerReal(result, self->GetImageIndex());
}

// The counterpart of GetImageSingle. A negative value starts the animation again at speed 1,
// whatever the speed was before, and leaves the frame alone. A value of 0 or more holds that
// frame, and the speed of 0 is what makes the getter answer it.
bool SetImageSingle(CInstance* self, int32_t, RValue* value)
{
    const float frame = NarrowedValue(value);
    if (frame < 0) {
        self->imageSpeed = 1;
        return true;
    }
    self->imageIndex = frame;
    self->imageSpeed = 0;
    return true;
}

// The conversion of the argument getters, with a message that names the variable.
bool SetImageBlend(CInstance* self, int32_t, RValue* value)
{
    const double number = RValueToReal(value);
    // Two routes let a colour arrive signed or unsigned. 4294967295 does not fit an int32, so it
    // goes through int64 and keeps the bits FFFFFFFF; -1 goes through int32 and wraps to the same
    // bits.
    self->imageBlend = number < 0 ? uint32_t(TruncateToInt32(number)) : uint32_t(TruncateToInt64(number));
    // Called after the store, as in the image_alpha setter, so that it works from the new colour.
    self->UpdateSimpleDrawFlag();
    return true;
}

// Path and timeline fields: getters never create the record, setters do.
template <typename T, T CInstancePathAndTimeline::*Field, int32_t Absent>
bool GetPathField(CInstance* self, int32_t, RValue* result)
{
    // The record may be null, and Absent is the answer until there is one: -1 for the path index
    // and the timeline numbers, 0 for the other path numbers.
    const CInstancePathAndTimeline* record = self->pathAndTimeline;
    return AnswerReal(result, record != nullptr ? double(record->*Field) : double(Absent));
}

// Goes through PathAndTimeline() and not the bare pointer, because the first assignment may find
// no record yet.
template <float CInstancePathAndTimeline::*Field>
bool SetPathFloat(CInstance* self, int32_t, RValue* value)
{
    self->PathAndTimeline()->*Field = NarrowedValue(value);
    return true;
}

// The number is narrowed to float before it is rounded, with halves going to the even neighbour:
// 2.5 stores 2 and 3.5 stores 4. Float holds whole numbers exactly up to 16777216.
template <int32_t CInstancePathAndTimeline::*Field>
bool SetPathRounded(CInstance* self, int32_t, RValue* value)
{
    self->PathAndTimeline()->*Field = TruncateToInt32(std::nearbyint(NarrowedValue(value)));
    return true;
}

// Answers -1 in four cases: the instance is on no layer, there is no room, the room has no layer
// with that id, or the layer is dynamic. The id of a dynamic layer is therefore not given to
// scripts here.
bool GetLayer(CInstance* self, int32_t, RValue* result)
{
    if (!(self->flags & InstanceFlag_OnLayer) || CurrentRoom == nullptr) return AnswerReal(result, -1);
    const RoomLayer* layer = LayerFindById(CurrentRoom, self->layer);
    return AnswerReal(result, layer == nullptr || layer->dynamic ? -1 : layer->id);
}

// An id the room does not know still takes the instance off its old layer and is stored, but the
// instance is added to no other. Without a room only the number is stored.
bool SetLayer(CInstance* self, int32_t, RValue* value)
{
    // Must run while self->layer still holds the old id, since the call receives nothing else that
    // tells which layer to leave.
    if (CurrentRoom != nullptr) LayerRemoveInstance(CurrentRoom, self);
    self->layer = TruncatedInt32(value);
    if (CurrentRoom == nullptr) return true;
    if (RoomLayer* layer = LayerFindById(CurrentRoom, self->layer)) LayerAddInstance(CurrentRoom, layer, self);
    return true;
}

bool GetSequenceInstance(CInstance* self, int32_t, RValue* result)
{
    // Without a sequence the answer is undefined, so a script does not receive an object value
    // that points nowhere.
    if (self->sequenceInstance == nullptr) {
        *result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        return true;
    }
    *result = RValue{.object = self->sequenceInstance, .flags = 0, .kind = ValueKind_Object};
    return true;
}

bool SetDrawnBySequence(CInstance* self, int32_t, RValue* value)
{
    // Reads the value with the conversion used for builtin arguments, where 0 is the position in
    // the list, and not with the rounding tests the other flags take.
    SetFlag(self->flags, InstanceFlag_DrawnBySequence, ArgBool(value, 0));
    return true;
}

template <uint32_t Flag>
bool GetFlag(CInstance* self, int32_t, RValue* result)
{
    return AnswerFlag(result, self->flags, Flag);
}

// Reading is a parameter because the variables differ in what counts as true. visible and
// persistent accept any number that does not round to 0, while timeline_running and timeline_loop
// need 1 or more, so -1 sets the first pair and clears the second.
template <uint32_t Flag, bool (*Reading)(const RValue*)>
bool SetFlagBy(CInstance* self, int32_t, RValue* value)
{
    SetFlag(self->flags, Flag, Reading(value));
    return true;
}

template <float CInstance::*Field>
bool GetFloat(CInstance* self, int32_t, RValue* result)
{
    return AnswerReal(result, self->*Field);
}

// A bare store, fit only for fields whose change needs no further work. A field that other state
// depends on has to go through its instance method with SetThrough.
template <float CInstance::*Field>
bool SetNarrowed(CInstance* self, int32_t, RValue* value)
{
    self->*Field = NarrowedValue(value);
    return true;
}

// For variables such as direction and image_angle, whose instance method must see the change;
// writing the field directly would bypass it.
template <void (CInstance::*Setter)(float)>
bool SetThrough(CInstance* self, int32_t, RValue* value)
{
    (self->*Setter)(NarrowedValue(value));
    return true;
}

// Float setters: x and y share theirs with their setters; the others call what SetThrough calls.
bool SetX(KWObjectBase* self, float value)
{
    // The cast is not checked at run time, so the caller must pass an instance and no other kind
    // of object.
    auto* instance = static_cast<CInstance*>(self);
    // SetPosition takes both coordinates, so the one that stays is read from the instance and
    // handed back unchanged.
    instance->SetPosition(value, instance->y);
    return true;
}

bool SetY(KWObjectBase* self, float value)
{
    auto* instance = static_cast<CInstance*>(self);
    instance->SetPosition(instance->x, value);
    return true;
}

template <void (CInstance::*Setter)(float)>
bool SetFloatThrough(KWObjectBase* self, float value)
{
    (static_cast<CInstance*>(self)->*Setter)(value);
    return true;
}

// Wraps a float setter for script values, so that x and y behave the same whether a script value
// or a ready float is assigned.
template <BuiltinFloatSetter Set>
bool SetNarrowedThrough(CInstance* self, int32_t, RValue* value)
{
    return Set(self, NarrowedValue(value));
}

template <int32_t Edge>
bool GetBoxEdge(CInstance* self, int32_t, RValue* result)
{
    return AnswerBoxEdge(self, Edge, result);
}

// Used for the two path positions, which go through instance methods, while the other path numbers
// are written straight into the record.
template <void (CInstance::*Setter)(float)>
bool SetPathThrough(CInstance* self, int32_t, RValue* value)
{
    (self->*Setter)(NarrowedValue(value));
    return true;
}

constexpr BuiltinVarSetter InstanceReadOnly = nullptr;

// Compiled game code reads and writes these every step, so each is one small call.
const VariableEntry MotionVariables[] = {
    {"x", GetFloat<&CInstance::x>, SetNarrowedThrough<SetX>},
    {"y", GetFloat<&CInstance::y>, SetNarrowedThrough<SetY>},
    {"xprevious", GetFloat<&CInstance::xPrevious>, SetNarrowed<&CInstance::xPrevious>},
    {"yprevious", GetFloat<&CInstance::yPrevious>, SetNarrowed<&CInstance::yPrevious>},
    {"xstart", GetFloat<&CInstance::xStart>, SetNarrowed<&CInstance::xStart>},
    {"ystart", GetFloat<&CInstance::yStart>, SetNarrowed<&CInstance::yStart>},
    {"hspeed", GetFloat<&CInstance::hSpeed>, SetThrough<&CInstance::SetHSpeed>},
    {"vspeed", GetFloat<&CInstance::vSpeed>, SetThrough<&CInstance::SetVSpeed>},
    {"direction", GetFloat<&CInstance::direction>, SetThrough<&CInstance::SetDirection>},
    {"speed", GetFloat<&CInstance::speed>, SetThrough<&CInstance::SetSpeed>},
    {"friction", GetFloat<&CInstance::friction>, SetNarrowed<&CInstance::friction>},
    {"gravity", GetFloat<&CInstance::gravity>, SetNarrowed<&CInstance::gravity>},
    {"gravity_direction", GetFloat<&CInstance::gravityDirection>, SetNarrowed<&CInstance::gravityDirection>},
    {"in_collision_tree", GetFlag<InstanceFlag_InCollisionTree>, InstanceReadOnly},
    {"object_index", [](CInstance* self, int32_t, RValue* result) { return AnswerReal(result, self->objectIndex); },
     InstanceReadOnly},
    {"id", GetId, InstanceReadOnly},
    {"alarm",
     [](CInstance* self, int32_t index, RValue* result) {
         // The getter and the setter turn the script's index into one of the 12 alarms with the
         // same call, so a read reaches the alarm that a write with that index set.
         return AnswerReal(result, self->GetAlarm(ElementIndex(index, 12)));
     },
     [](CInstance* self, int32_t index, RValue* value) {
         // The fraction is dropped, not rounded: 30.9 sets the alarm to 30.
         self->SetAlarm(ElementIndex(index, 12), TruncatedInt32(value));
         return true;
     }},
    {"solid", GetFlag<InstanceFlag_Solid>, SetSolid},
    {"visible", GetFlag<InstanceFlag_Visible>, SetFlagBy<InstanceFlag_Visible, RoundedNonZero>},
    {"managed", GetFlag<InstanceFlag_Managed>, InstanceReadOnly},
    {"persistent", GetFlag<InstanceFlag_Persistent>, SetFlagBy<InstanceFlag_Persistent, RoundedNonZero>},
    {"depth", GetFloat<&CInstance::depth>, SetDepth},
    {"bbox_left", GetBoxEdge<0>, InstanceReadOnly},
    {"bbox_right", GetBoxEdge<2>, InstanceReadOnly},
    {"bbox_top", GetBoxEdge<1>, InstanceReadOnly},
    {"bbox_bottom", GetBoxEdge<3>, InstanceReadOnly},
};

const VariableEntry DrawingVariables[] = {
    {"sprite_index", [](CInstance* self, int32_t, RValue* result) { return AnswerReal(result, self->spriteIndex); },
     [](CInstance* self, int32_t, RValue* value) {
         // Goes through the instance's method, not a bare store, so that a change of sprite is
         // handled in one place.
         self->SetSpriteIndex(RValueToInt32(value));
         return true;
     }},
    {"image_index", [](CInstance* self, int32_t, RValue* result) { return AnswerReal(result, self->GetImageIndex()); },
     SetNarrowed<&CInstance::imageIndex>},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", [](CInstance* self, int32_t, RValue* result) { return AnswerReal(result, self->GetImageNumber()); },
     InstanceReadOnly},
    {"sprite_width", GetSpriteMeasure<&CSprite::width, &CInstance::imageXScale>, InstanceReadOnly},
    {"sprite_height", GetSpriteMeasure<&CSprite::height, &CInstance::imageYScale>, InstanceReadOnly},
    {"sprite_xoffset", GetSpriteMeasure<&CSprite::originX, &CInstance::imageXScale>, InstanceReadOnly},
    {"sprite_yoffset", GetSpriteMeasure<&CSprite::originY, &CInstance::imageYScale>, InstanceReadOnly},
    {"image_xscale", GetFloat<&CInstance::imageXScale>, SetThrough<&CInstance::SetImageXScale>},
    {"image_yscale", GetFloat<&CInstance::imageYScale>, SetThrough<&CInstance::SetImageYScale>},
    {"image_angle", GetFloat<&CInstance::imageAngle>, SetThrough<&CInstance::SetImageAngle>},
    {"image_alpha", GetFloat<&CInstance::imageAlpha>,
     [](CInstance* self, int32_t, RValue* value) {
         self->imageAlpha = NarrowedValue(value);
         // The store comes first, because the update looks at the instance and has to find the new
         // alpha there.
         self->UpdateSimpleDrawFlag();
         return true;
     }},
    {"image_blend", [](CInstance* self, int32_t, RValue* result) { return AnswerReal(result, self->imageBlend); },
     SetImageBlend},
    {"image_speed", GetFloat<&CInstance::imageSpeed>, SetNarrowed<&CInstance::imageSpeed>},
    {"mask_index", [](CInstance* self, int32_t, RValue* result) { return AnswerReal(result, self->maskIndex); },
     [](CInstance* self, int32_t, RValue* value) {
         // Narrowed and then rounded, with halves going to the even neighbour, so 4.5 selects mask
         // 4.
         self->SetMaskIndex(TruncateToInt32(std::nearbyint(NarrowedValue(value))));
         return true;
     }},
};

using PathRecord = CInstancePathAndTimeline;

// timeline_running and timeline_loop are flags on the instance itself, so setting them creates no
// path record. async_load and event_data ignore the instance and answer the ids of the current
// maps.
const VariableEntry PathVariables[] = {
    {"path_index", GetPathField<int32_t, &PathRecord::pathIndex, -1>, InstanceReadOnly},
    {"path_position", GetPathField<float, &PathRecord::pathPosition, 0>, SetPathThrough<&CInstance::SetPathPosition>},
    {"path_positionprevious", GetPathField<float, &PathRecord::pathPositionPrevious, 0>,
     SetPathThrough<&CInstance::SetPathPositionPrevious>},
    {"path_speed", GetPathField<float, &PathRecord::pathSpeed, 0>, SetPathFloat<&PathRecord::pathSpeed>},
    {"path_scale", GetPathField<float, &PathRecord::pathScale, 0>, SetPathFloat<&PathRecord::pathScale>},
    {"path_orientation", GetPathField<float, &PathRecord::pathOrientation, 0>,
     SetPathFloat<&PathRecord::pathOrientation>},
    {"path_endaction", GetPathField<int32_t, &PathRecord::pathEndAction, 0>,
     SetPathRounded<&PathRecord::pathEndAction>},
    {"timeline_index", GetPathField<int32_t, &PathRecord::timelineIndex, -1>,
     SetPathRounded<&PathRecord::timelineIndex>},
    {"timeline_position", GetPathField<float, &PathRecord::timelinePosition, -1>,
     SetPathFloat<&PathRecord::timelinePosition>},
    {"timeline_speed", GetPathField<float, &PathRecord::timelineSpeed, -1>, SetPathFloat<&PathRecord::timelineSpeed>},
    {"timeline_running", GetFlag<InstanceFlag_TimelineRunning>,
     SetFlagBy<InstanceFlag_TimelineRunning, RoundedAtLeastOne>},
    {"timeline_loop", GetFlag<InstanceFlag_TimelineLoops>, SetFlagBy<InstanceFlag_TimelineLoops, RoundedAtLeastOne>},
    {"async_load", [](CInstance*, int32_t, RValue* result) { return AnswerReal(result, AsyncEventMapId); }, InstanceReadOnly},
    {"event_data", [](CInstance*, int32_t, RValue* result) { return AnswerReal(result, EventDataMapId); }, InstanceReadOnly},
};

// The first three entries ignore the instance they are read from; they sit here for their place in
// the registration order. webgl_enabled answers 1 in each case.
const VariableEntry LaterVariables[] = {
    {"display_aa",
     [](CInstance*, int32_t, RValue* result) { return AnswerReal(result, GR_Display.antiAliasingSupported); },
     InstanceReadOnly},
    {"delta_time", [](CInstance*, int32_t, RValue* result) { return AnswerReal(result, double(TickDelta)); },
     InstanceReadOnly},
    {"webgl_enabled", [](CInstance*, int32_t, RValue* result) { return AnswerReal(result, 1); }, InstanceReadOnly},
    {"layer", GetLayer, SetLayer},
    {"in_sequence", GetFlag<InstanceFlag_InSequence>, InstanceReadOnly},
    {"sequence_instance", GetSequenceInstance, InstanceReadOnly},
    {"drawn_by_sequence", GetFlag<InstanceFlag_DrawnBySequence>, SetDrawnBySequence},
};

// The byte offset of a float field from the start of the instance: a data member pointer holds it
// in this ABI, and the object base is the instance's first and only base.
template <float CInstance::*Field>
uint32_t FloatFieldOffset()
{
    // Stops the build where a member pointer has another size and so cannot be a plain offset.
    static_assert(sizeof(Field) == sizeof(std::ptrdiff_t));
    return static_cast<uint32_t>(std::bit_cast<std::ptrdiff_t>(Field));
}

// The motion variables whose getters answer their field unchanged and whose setters hand a narrowed
// number on: compiled code reads them in place and writes numbers straight to their float setters.
void MarkMotionFloatFields()
{
    struct MotionField {
        const char* name;
        uint32_t offset;
        BuiltinFloatSetter setter;
    };
    // An entry belongs here only if its getter is a bare GetFloat, since reading by offset skips
    // the getter. Each setter does the same work as the one in the motion table, so both ways of
    // assigning have the same effects.
    const MotionField fields[] = {{"x", FloatFieldOffset<&CInstance::x>(), SetX},
                                  {"y", FloatFieldOffset<&CInstance::y>(), SetY},
                                  {"hspeed", FloatFieldOffset<&CInstance::hSpeed>(), SetFloatThrough<&CInstance::SetHSpeed>},
                                  {"vspeed", FloatFieldOffset<&CInstance::vSpeed>(), SetFloatThrough<&CInstance::SetVSpeed>}};
    for (const MotionField& field : fields) {
        // The lookup by name works only once the motion table is registered, and the name must
        // match its entry exactly.
        const int32_t id = Variable_FindBuiltin(field.name);
        Variable_SetBuiltinFloatField(id, field.offset);
        Variable_SetBuiltinFloatSetter(id, field.setter);
    }
}

}  // namespace

// The order of these calls fixes the order of the variables, with the physics group between the
// path variables and the later ones; keep it when adding a table.
void InstanceVariables_Register()
{
    RegisterVariables(MotionVariables);
    // Has to follow the motion table, whose entries it finds by name and then extends.
    MarkMotionFloatFields();
    RegisterVariables(DrawingVariables);
    RegisterVariables(PathVariables);
    PhysicsVariables_Register();
    RegisterVariables(LaterVariables);
}
