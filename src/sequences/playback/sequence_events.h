// The events of playing sequences: the message keys a head crossed (broadcast to every instance
// with a broadcast-message event, with the message in event_data), the moment keys (whose method
// runs with the sequence instance as self) and the sequences' event overrides. The queues fill
// during the updates and empty when delivered. Main thread only.
#pragma once

#include <cstdint>

class CSequence;
class CSequenceInstance;

// Runs the room's "event_broadcast_message" overrides before each message is delivered.
using SequenceRoomOverrides = void (*)(int32_t type, int32_t subtype);

// Queues the message keys (with the element id) and the moment keys (with the instance) that the
// instance's head crossed this frame; nothing when the head neither moved nor wrapped.
void Sequence_QueueElementEvents(CSequenceInstance* instance, const CSequence* sequence, int32_t elementId,
    double gameSpeed);
// Queues the sequence's message keys crossed between the two positions on the sprite queue.
void Sequence_QueueMessageEvents(const CSequence* sequence, int32_t id, double gameSpeed, float speedFactor,
    float direction, float previousPosition, float position);

// Empties the sequence message and moment queues before a room pass.
void Sequence_ClearElementEvents();
// Broadcasts every queued sequence message, then runs the queued moments.
void Sequence_PostMessageEvents(SequenceRoomOverrides roomOverrides);
void Sequence_PostSpriteEvents(SequenceRoomOverrides roomOverrides);
void Sequence_ClearSpriteEvents();

// The map of the message being delivered, which the sequence instances' "event_data" answers;
// -1 outside a delivery.
int32_t Sequence_CurrentMessageMap();

// Calls the method held by the sequence's member `name` with the instance as self and other; a
// member holding anything else runs nothing.
void Sequence_RunOverride(const CSequence* sequence, const char* name, CSequenceInstance* instance);
