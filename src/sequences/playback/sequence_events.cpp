/*
 * Collects the keys a head passes during the updates and later turns them into broadcasts and
 * method calls. Both queue functions go through ForEachCrossed, which asks the key store for the
 * crossed range and appends to one of three file-level queues. The post functions move a queue
 * out, then walk it, so handlers can queue again without disturbing the walk. Moment methods and
 * event overrides share CallWithSelf, which supplies the instance and handles script exceptions.
 * Queued entries point at keyframes they do not own, so a queue must be delivered or cleared
 * before those keyframes go away.
 */
#include "sequences/playback/sequence_events.h"

#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/methods/compiled_frame.h"
#include "core/methods/script_ref.h"
#include "core/values/value_copy.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_world.h"
#include "stdlib/calls/script_callback.h"
#include "stdlib/containers/ds_extension_access.h"
#include "stdlib/containers/ds_map.h"

#include <cmath>
#include <vector>

namespace {

struct QueuedMessage {
    Keyframe* keyframe;
    int32_t id;
};

struct QueuedMoment {
    Keyframe* keyframe;
    CSequenceInstance* instance;
};

// Messages and moments of elements are cleared together; sprite messages have their own queue, so
// clearing the element events leaves them waiting.
std::vector<QueuedMessage> messageQueue;
std::vector<QueuedMoment> momentQueue;
std::vector<QueuedMessage> spriteQueue;
int32_t currentMessageMap = -1;

// The crossed keys of one store, walked in the order the head met them.
template <typename Visit>
void ForEachCrossed(const CKeyFrameStore* store, int32_t loopMode, float speed, float length, float from, float to,
    float direction, bool wrapped, Visit visit)
{
    if (store == nullptr || store->count == 0) return;
    // Up to two index ranges come back; a range still holding -1 at either end is skipped.
    int32_t first[2] = {-1, -1}, last[2] = {-1, -1};
    // Speed goes in as the reciprocal of its magnitude, with 0 standing for a stopped sequence to
    // avoid dividing by zero. Its sign is folded into the direction, so a negative speed with
    // direction -1 searches forwards.
    store->FindKeysInRange(loopMode, speed != 0 ? 1.0f / std::fabs(speed) : 0.0f, length, from, to,
        speed < 0 ? -direction : direction, first, last, true, wrapped);
    for (int32_t range = 0; range < 2; ++range) {
        if (first[range] < 0 || last[range] < 0) continue;
        const int32_t step = last[range] >= first[range] ? 1 : -1;
        // Both ends are included and the walk may run downwards: first 3 and last 1 visits 3, 2,
        // 1. The exit test sits after the visit so that the last key is not lost.
        for (int32_t k = first[range];; k += step) {
            if (k >= 0 && k < store->count) visit(store->keyframes[k]);
            if (k == last[range]) break;
        }
    }
}

float StepSpeed(const CSequence* sequence, double gameSpeed, float factor)
{
    double speed = sequence->playbackSpeed;
    // Type 0 is a rate per second, so it is divided by the game speed: 30 at a game speed of 60
    // gives 0.5 per step. Other types are used as they stand.
    if (sequence->playbackSpeedType == 0) speed = gameSpeed != 0 ? speed / gameSpeed : 0;
    // A factor of 0 leaves the speed unscaled instead of stopping it.
    if (factor != 0) speed *= factor;
    return float(speed);
}

// Calls the method with the instance as self and other, its stored binding left as it is.
void CallWithSelf(RValue* method, CSequenceInstance* instance)
{
    if (RValueKind(method) != ValueKind_Object || method->object == nullptr || !method->object->IsMethod()) return;
    auto* callee = static_cast<CScriptRef*>(method->object);
    // Puts the binding back on every way out of the function, including an exception that leaves
    // the handler.
    struct KeepBinding {
        CScriptRef* callee;
        RValue saved;
        ~KeepBinding() { callee->boundSelf = saved; }
    } keep{callee, callee->boundSelf};
    callee->boundSelf = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
    // Captured before the call so that the catch block can return to this state before reporting
    // the exception.
    const ScriptStateAtTry state;
    RValue result{};
    try {
        ScriptCallback_Call(instance, instance, &result, 0, method, nullptr);
    } catch (KWVSLException& exception) {
        state.Restore();
        HandleUncaughtException(&exception.value);
    }
    RValueFree(&result);
}

void Broadcast(std::vector<QueuedMessage>& queue, const char* eventType, SequenceRoomOverrides roomOverrides)
{
    // A handler may queue more; those wait for the next delivery.
    const std::vector<QueuedMessage> taken = std::move(queue);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    queue.clear();
    for (const QueuedMessage& entry : taken) {
        CTrackKeyBase* key = Keyframe_FirstKey(entry.keyframe);
        const CMessageEventKey* message = key != nullptr ? key->As<CMessageEventKey>() : nullptr;
        if (message == nullptr) continue;
        // Each message of a key is a delivery of its own with a fresh map; a key with three
        // messages broadcasts three times.
        for (int32_t i = 0; i < message->eventCount; ++i) {
            const int32_t map = DsMap_Create();
            if (map < 0) continue;
            DsMap_AddStringLocked(map, "event_type", eventType);
            DsMap_AddRealLocked(map, "element_id", entry.id);
            DsMap_AddStringLocked(map, "message", message->events[i] != nullptr ? message->events[i] : "");
            // The map must be published before the overrides and the broadcast run, since both
            // read it during the delivery.
            SequenceWorld_SetEventDataMap(map);
            currentMessageMap = map;
            // The pair 7, 76 is the one PerformRoomEvent maps to "event_broadcast_message".
            if (roomOverrides != nullptr) roomOverrides(7, 76);
            SequenceWorld_BroadcastMessage();
            DsMap_Destroy(map);
            currentMessageMap = -1;
            SequenceWorld_SetEventDataMap(-1);
        }
    }
}

}  // namespace

void Sequence_QueueElementEvents(CSequenceInstance* instance, const CSequence* sequence, int32_t elementId,
    double gameSpeed)
{
    // A head parked at an end would find the key under it again every frame.
    if (instance->headPosition == instance->previousHeadPosition && !instance->wrapped) return;
    const float speed = StepSpeed(sequence, gameSpeed, instance->speedScale);
    const auto queue = [&](const CKeyFrameStore* store, auto append) {
        ForEachCrossed(store, sequence->loopMode, speed, sequence->length, instance->previousHeadPosition,
            instance->headPosition, instance->headDirection, instance->wrapped, append);
    };
    queue(sequence->messageEventKeyframes, [&](Keyframe* keyframe) { messageQueue.push_back({keyframe, elementId}); });
    queue(sequence->momentKeyframes, [&](Keyframe* keyframe) { momentQueue.push_back({keyframe, instance}); });
}

void Sequence_QueueMessageEvents(const CSequence* sequence, int32_t id, double gameSpeed, float speedFactor,
    float direction, float previousPosition, float position)
{
    const float speed = StepSpeed(sequence, gameSpeed, speedFactor);
    // Wrapping is always passed as false here, so the search relies on the two positions and the
    // direction alone.
    ForEachCrossed(sequence->messageEventKeyframes, sequence->loopMode, speed, sequence->length, previousPosition,
        position, direction, false, [&](Keyframe* keyframe) { spriteQueue.push_back({keyframe, id}); });
}

void Sequence_ClearElementEvents()
{
    messageQueue.clear();
    momentQueue.clear();
}

void Sequence_PostMessageEvents(SequenceRoomOverrides roomOverrides)
{
    Broadcast(messageQueue, "sequence event", roomOverrides);
    // Taken only after the broadcast, so moments queued by a message handler still run in this
    // delivery, while those queued by a moment wait for the next.
    const std::vector<QueuedMoment> moments = std::move(momentQueue);
    momentQueue.clear();
    for (const QueuedMoment& entry : moments) {
        if (CSequenceManager::GetInstance(entry.instance->id) != entry.instance) continue;
        CTrackKeyBase* key = Keyframe_FirstKey(entry.keyframe);
        if (key == nullptr) continue;
        if (RValue* method = key->FindMemberByName("event")) CallWithSelf(method, entry.instance);
    }
}

void Sequence_PostSpriteEvents(SequenceRoomOverrides roomOverrides) { Broadcast(spriteQueue, "sprite event", roomOverrides); }

void Sequence_ClearSpriteEvents() { spriteQueue.clear(); }

int32_t Sequence_CurrentMessageMap() { return currentMessageMap; }

void Sequence_RunOverride(const CSequence* sequence, const char* name, CSequenceInstance* instance)
{
    if (sequence == nullptr || instance == nullptr) return;
    if (RValue* method = const_cast<CSequence*>(sequence)->FindMemberByName(name)) CallWithSelf(method, instance);
}

// Pairs without a name here run nothing. Paused and finished instances are not filtered out,
// unlike in PerformRoomEvent.
void CSequenceManager::PerformInstanceEvent(CSequenceInstance* instance, int32_t event, int32_t subtype)
{
    if (instance == nullptr) return;
    const char* name = nullptr;
    if (event == 0) name = "event_create";
    if (event == 1) name = "event_destroy";
    if (event == 12) name = "event_clean_up";
    if (event == 3 && subtype == 0) name = "event_step";
    if (event == 3 && subtype == 1) name = "event_step_begin";
    if (event == 3 && subtype == 2) name = "event_step_end";
    if (name != nullptr) Sequence_RunOverride(GetSequence(instance->sequenceIndex), name, instance);
}

void CSequenceManager::PerformRoomEvent(CSequenceInstance* instance, int32_t event, int32_t subtype)
{
    if (instance == nullptr || instance->paused || instance->finished) return;
    const char* name = nullptr;
    if (event == 3 && subtype == 0) name = "event_step";
    if (event == 3 && subtype == 1) name = "event_step_begin";
    if (event == 3 && subtype == 2) name = "event_step_end";
    if (event == 7 && subtype == 75) name = "event_async_system";
    if (event == 7 && subtype == 76) name = "event_broadcast_message";
    if (name != nullptr) Sequence_RunOverride(GetSequence(instance->sequenceIndex), name, instance);
}
