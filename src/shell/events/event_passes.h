// The per-frame event passes that UpdateStep runs: step, timeline, time-source, alarm, keyboard,
// legacy joystick, mouse, boundary and view passes, and the delivery of async results. Each finds
// its receivers through the per-event object lists and each listed object's own instances, so
// objects without the event cost nothing. Main thread only.
// Invariant: a pass reaches only instances that are active and were created before it began.
#pragma once

#include <cstdint>

class CInstance;

// Where pointer 0 is in the room, this frame and the last.
extern float MouseRoomX;
extern float MouseRoomY;
extern float MouseRoomXPrevious;
extern float MouseRoomYPrevious;

// The ds_map that async_load answers while an async event runs; -1 when none.
extern int32_t AsyncEventMapId;
// The ds_map that event_data answers while a gesture event runs; -1 when none.
extern int32_t EventDataMapId;

void StepEventPass(int32_t subtype);
void TimelinePass();
void TimeSourcePass();
void AlarmPass();
void KeyboardPass();
void JoystickPass();
void MousePass();
void BoundaryPass();
void AsyncPoll();
void DeliverAsyncEvent(int32_t subtype);

// The receivers of (type, subtype) get the event, under a serial of their own.
void EventPass_Receivers(int32_t type, int32_t subtype);
void KeyEventPass(int32_t type, int32_t key);
void MouseInstanceEventPass(int32_t subtype);
void MouseGlobalEventPass(int32_t subtype);
