// What a playing sequence needs of the world above it: the instances its instance tracks create,
// move and draw, the broadcast of its messages to the instances, and the game speed. Filled in by
// shell/objects/sequence_world.cpp. Instances are named by id, so that nothing here reaches into
// the instance layer. Main thread only.
#pragma once

#include <cstdint>

class KWObjectBase;

// The id of a new instance of `object` at (0, 0) on the layer (at depth 0 when the layer id is
// -1), made by `owner`; -1 when none could be made.
int32_t SequenceWorld_CreateInstance(int32_t object, int32_t layerId, KWObjectBase* owner);
void SequenceWorld_DestroyInstance(int32_t id);
// An instance of that id that is not destroyed (deactivated ones count).
bool SequenceWorld_InstanceExists(int32_t id);

// Sets the instance's in-sequence and sequence-controlled bits and its owner (`owner` non-null),
// or clears the two bits and the owner (`owner` null).
void SequenceWorld_SetDriven(int32_t id, KWObjectBase* owner);
void SequenceWorld_SetVisible(int32_t id, bool visible);

// The pose a sequence's evaluation gives an instance; each part is written only when asked for.
struct SequenceInstancePose {
    bool setPosition = false;
    float x = 0, y = 0;
    bool setAngle = false;
    float angle = 0;
    bool setScale = false;
    float xScale = 1, yScale = 1;
    bool setColour = false;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    bool setImageSpeed = false;
    float imageSpeed = 1;
    bool setImageIndex = false;
    float imageIndex = 0;
};
void SequenceWorld_ApplyPose(int32_t id, const SequenceInstancePose& pose);
// The instance's sprite; -1 when none or no instance.
int32_t SequenceWorld_InstanceSprite(int32_t id);

// True when the instance can be drawn by a sequence (taken by one, visible, active).
bool SequenceWorld_InstanceDrawable(int32_t id);
// Its draw event with the drawing instance set, else its sprite.
void SequenceWorld_DrawInstance(int32_t id);

// Sets the event-data map the message handlers read (-1 for none).
void SequenceWorld_SetEventDataMap(int32_t mapId);
// The map async_load names now; -1 outside an async event.
int32_t SequenceWorld_AsyncLoadMap();
// Performs the broadcast-message event on every instance that has it and existed before the call.
void SequenceWorld_BroadcastMessage();

// The id of the sequence element of the current room that shows the instance: `cachedElementId`
// when that element still does, else the first such element of any layer; -1 when none.
int32_t SequenceWorld_ElementShowing(int32_t cachedElementId, int32_t instanceId);

// The game speed in frames per second.
double SequenceWorld_GameSpeed();
