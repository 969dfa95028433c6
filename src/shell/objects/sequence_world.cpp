// The instances and events a playing sequence reaches through sequences/playback/sequence_world.h:
// its instance tracks' instances, made, posed, drawn and released by id, and the broadcast of its
// messages. Main thread only.
#include "sequences/playback/sequence_world.h"

#include "rooms/layers/sequence_element_view.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "shell/events/event_context.h"
#include "shell/events/event_dispatch.h"
#include "shell/events/event_passes.h"
#include "shell/frame/game_speed_timer.h"
#include "shell/frame/room_draw_passes.h"
#include "shell/objects/instance_destroy.h"
#include "shell/objects/instance_lifecycle.h"
#include "sprites/table/sprite.h"

namespace {

constexpr int32_t BroadcastMessageEvent = 76;

// Negative ids never reach the lookup, so the -1 that SequenceWorld_CreateInstance returns on
// failure can be passed to any function here. An instance with any bit of InstanceFlags_GoneById
// set counts as missing, which is why the callers need only test for null.
CInstance* FindWorldInstance(int32_t id)
{
    CInstance* instance = id >= 0 ? Instance_FindById(id) : nullptr;
    return instance != nullptr && !(instance->flags & InstanceFlags_GoneById) ? instance : nullptr;
}

}  // namespace

// Layer id -1 selects creation at depth 0; any other id is taken as a layer. The instance starts
// at (0, 0), and its real placement comes later through SequenceWorld_ApplyPose. A failed creation
// gives -1.
int32_t SequenceWorld_CreateInstance(int32_t object, int32_t layerId, KWObjectBase* owner)
{
    CInstance* instance = layerId == -1 ? Command_CreateInstanceAtDepth(object, 0, 0, 0, owner, nullptr)
                                        : Command_CreateInstanceOnLayer(object, 0, 0, layerId, owner, nullptr);
    return instance != nullptr ? instance->id : -1;
}

void SequenceWorld_DestroyInstance(int32_t id)
{
    if (CInstance* instance = FindWorldInstance(id)) Command_DestroyInstance(instance);
}

bool SequenceWorld_InstanceExists(int32_t id) { return FindWorldInstance(id) != nullptr; }

// A non-null owner sets both sequence flags and a null one clears both, so the pair always changes
// together.
void SequenceWorld_SetDriven(int32_t id, KWObjectBase* owner)
{
    CInstance* instance = FindWorldInstance(id);
    if (instance == nullptr) return;
    constexpr uint32_t Driven = InstanceFlag_InSequence | InstanceFlag_SequenceControlled;
    if (owner != nullptr) instance->flags |= Driven;
    else instance->flags &= ~Driven;
    // The flags are written on every call, but the owner is set only when it differs, so repeating
    // a call with the same owner does not run SetSequenceInstance again.
    if (instance->sequenceInstance != owner) instance->SetSequenceInstance(owner);
}

void SequenceWorld_SetVisible(int32_t id, bool visible)
{
    CInstance* instance = FindWorldInstance(id);
    if (instance == nullptr) return;
    if (visible) instance->flags |= InstanceFlag_Visible;
    else instance->flags &= ~InstanceFlag_Visible;
}

// Each group is applied only when its set flag is true, so a property the pose does not carry
// keeps the instance's own value.
void SequenceWorld_ApplyPose(int32_t id, const SequenceInstancePose& pose)
{
    CInstance* instance = FindWorldInstance(id);
    if (instance == nullptr) return;
    if (pose.setPosition) instance->SetPosition(pose.x, pose.y);
    if (pose.setAngle) instance->SetImageAngle(pose.angle);
    if (pose.setScale) {
        instance->SetImageXScale(pose.xScale);
        instance->SetImageYScale(pose.yScale);
    }
    if (pose.setColour) {
        instance->imageBlend = pose.blend;
        instance->imageAlpha = pose.alpha;
        // Blend and alpha are written straight into the fields, so the flag has to be refreshed
        // here, after both hold their new values.
        instance->UpdateSimpleDrawFlag();
    }
    if (pose.setImageSpeed) instance->imageSpeed = pose.imageSpeed;
    if (pose.setImageIndex) instance->imageIndex = pose.imageIndex;
}

int32_t SequenceWorld_InstanceSprite(int32_t id)
{
    const CInstance* instance = FindWorldInstance(id);
    return instance != nullptr ? instance->spriteIndex : -1;
}

// The instance must be marked as drawn by the sequence and visible, and must not be deactivated.
// SequenceWorld_DrawInstance does not repeat these tests, so the caller has to ask here first.
bool SequenceWorld_InstanceDrawable(int32_t id)
{
    const CInstance* instance = FindWorldInstance(id);
    return instance != nullptr && (instance->flags & InstanceFlag_DrawnBySequence) &&
           (instance->flags & InstanceFlag_Visible) && !(instance->flags & InstanceFlag_Deactivated);
}

// An object with a Draw event is drawn by that event alone; the sprite is drawn only when there is
// no such event. With neither an event nor a sprite index of 0 or more, nothing is drawn.
void SequenceWorld_DrawInstance(int32_t id)
{
    CInstance* instance = FindWorldInstance(id);
    if (instance == nullptr) return;
    if (instance->objectDefinition != nullptr && instance->objectDefinition->HasEvent(EventType_Draw, 0)) {
        // The previous value is put back after the event, so a draw started inside another
        // instance's draw leaves the outer one's value as it was.
        CInstance* previous = SkeletonDrawInstance;
        SkeletonDrawInstance = instance;
        PerformEventSafe(instance, instance, EventType_Draw, 0);
        SkeletonDrawInstance = previous;
    } else if (instance->spriteIndex >= 0) {
        DrawInstanceSprite(instance);
    }
}

// Overwrites the id without returning the old one, so a caller that wants it back must keep it.
void SequenceWorld_SetEventDataMap(int32_t mapId) { EventDataMapId = mapId; }

int32_t SequenceWorld_AsyncLoadMap() { return AsyncEventMapId; }

int32_t SequenceWorld_ElementShowing(int32_t cachedElementId, int32_t instanceId)
{
    return Room_FindSequenceElementShowing(CurrentRoom, cachedElementId, instanceId);
}

void SequenceWorld_BroadcastMessage() { EventPass_Receivers(EventType_Other, BroadcastMessageEvent); }

double SequenceWorld_GameSpeed() { return GameSpeed.GetFPS(); }
