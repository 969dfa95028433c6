/*
 * Runs the step, alarm, timeline and time-source work of a frame and hands async results to their
 * receivers. A plain event goes through EventPass_Receivers, while alarms and timelines have loops
 * of their own because they also move a counter or a play head. A pass over instances first takes
 * a serial from EventPass_Begin and tests instances against it, so those that event code creates
 * along the way are left out.
 */
#include "shell/events/event_passes.h"
#include "shell/events/event_receivers.h"

#include "core/methods/compiled_frame.h"
#include "core/runtime/profiler.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "sequences/playback/sequence_frame.h"
#include "sequences/time_sources/time_source_manager.h"
#include "sequences/timelines/timeline_table.h"
#include "shell/events/event_dispatch.h"
#include "shell/frame/tick.h"
#include "shell/objects/object_lists.h"

int32_t AsyncEventMapId = -1;
int32_t EventDataMapId = -1;

namespace {

// Bounds the index into each instance's alarms, so it must not exceed the length of that array.
constexpr int32_t kAlarmCount = 12;

}  // namespace

void EventPass_Receivers(int32_t type, int32_t subtype)
{
    int64_t serial = EventPass_Begin();
    const ScriptStateAtTry state;
    ForEachReceiver(type, subtype, serial,
                    [&](CInstance* instance) { PerformEventInPass(state, instance, type, subtype); });
}

void StepEventPass(int32_t subtype)
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_HandleStep);
    EventPass_Receivers(EventType_Step, subtype);
}

// All receivers of alarm 0 are done before any receiver of alarm 1. One serial covers the whole
// pass, so an instance created by an alarm event has none of its alarms counted down until the
// next pass.
void AlarmPass()
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_HandleAlarm);
    int64_t serial = EventPass_Begin();
    const ScriptStateAtTry state;
    for (int32_t alarm = 0; alarm < kAlarmCount; ++alarm) {
        ForEachReceiver(EventType_Alarm, alarm, serial, [&](CInstance* instance) {
            // An alarm set to 2 goes to 1, then to 0 and fires, then to -1, where it rests. One
            // set to 0 drops straight to -1 without firing. Only objects listed for the alarm are
            // visited, so without its event the counter stands still.
            if (instance->alarms[alarm] >= 0) --instance->alarms[alarm];
            if (instance->alarms[alarm] == 0) PerformEventInPass(state, instance, EventType_Alarm, alarm);
        });
    }
}

namespace {

// Both ends are included, and a range whose end lies before its start runs nothing. The direction
// must be 1 or -1, since the loop moves by it.
void RunMoments(CInstance* instance, int32_t index, int32_t from, int32_t to, int32_t direction)
{
    for (int32_t moment = from; direction > 0 ? moment <= to : moment >= to; moment += direction)
        PerformTimelineMoment(instance, instance, index, moment);
}

// Going backwards the moments in (p + s, p] run, latest first: the mirror of the forward run over
// [p, p + s).
void AdvanceTimeline(CInstance* instance, CInstancePathAndTimeline* extra, const CTimeLine* timeline)
{
    // These are copied before a moment runs, because a moment's code can change the timeline,
    // position or speed of its own instance.
    const int32_t index = extra->timelineIndex;
    const double p = extra->timelinePosition;
    const double s = extra->timelineSpeed;
    const double q = extra->timelinePositionPrevious;
    if (s == 0) {
        // A stopped timeline still runs what the play head was moved across: from 10 to 20 it runs
        // the moments in [10, 20). The previous position then becomes 20, so the next pass finds
        // an empty range.
        RunMoments(instance, index, timeline->FirstMomentAtOrAfter(q), timeline->FirstMomentAtOrAfter(p) - 1, 1);
    } else if (s > 0) {
        // At position 4 with speed 2 the moments at 4 and 5 run, and the one at 6 is left for the
        // next step, so none runs twice.
        RunMoments(instance, index, timeline->FirstMomentAtOrAfter(p), timeline->FirstMomentAtOrAfter(p + s) - 1, 1);
    } else {
        RunMoments(instance, index, timeline->LastMomentAtOrBefore(p), timeline->LastMomentAtOrBefore(p + s) + 1, -1);
    }
    // A moment may have moved the play head; then it stays where the moment put it.
    if (s != 0 && double(extra->timelinePosition) == p) extra->timelinePosition = float(p + s);
    extra->timelinePositionPrevious = float(p);
    if (!(instance->flags & InstanceFlag_TimelineLoops)) return;
    // Looked up again because a moment may have switched the instance to another timeline.
    const CTimeLine* current = TimeLine_Get(extra->timelineIndex);
    if (current == nullptr || current->GetItemCount() == 0) return;
    const float last = float(current->GetTime(current->GetItemCount() - 1));
    // The overshoot is dropped: with the last moment at 30, a position of 31.5 becomes 0. A
    // position of exactly 30 is kept, since the moment there has not run yet.
    if (s >= 0 && extra->timelinePosition > last) extra->timelinePosition = 0;
    if (s < 0 && extra->timelinePosition < 0) extra->timelinePosition = last;
}

}  // namespace

void TimelinePass()
{
    if (CurrentRoom == nullptr) return;
    int64_t serial = EventPass_Begin();
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr;) {
        // Read before the moments run, since their code may take this instance out of the list.
        CInstance* next = instance->depthNext;
        CInstancePathAndTimeline* extra = instance->pathAndTimeline;
        if (EventPass_Reaches(instance, serial) && (instance->flags & InstanceFlag_TimelineRunning) && extra != nullptr &&
            extra->timelineIndex >= 0) {
            const CTimeLine* timeline = TimeLine_Get(extra->timelineIndex);
            if (timeline != nullptr && timeline->GetItemCount() != 0) AdvanceTimeline(instance, extra, timeline);
        }
        instance = next;
    }
}

void TimeSourcePass() { TimeSource_Tick(TickDelta); }

void DeliverAsyncEvent(int32_t subtype)
{
    // Subtypes outside 60 to 75, and 65, are dropped silently, before either sequences or
    // instances hear of them.
    if (subtype < 60 || subtype > 75 || subtype == 65) return;
    Sequences_RoomEvent(EventType_Other, subtype);
    int64_t serial = EventPass_Begin();
    ForEachReceiver(EventType_Other, subtype, serial, [&](CInstance* instance) {
        PerformObjectEvent(instance, instance, instance->objectIndex, EventType_Other, subtype);
    });
}
