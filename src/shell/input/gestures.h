// Touch gestures: taps, double taps, drags and flicks of one finger, pinches and rotations of two,
// found in the pointer devices' tracks once a frame and delivered as gesture events (type 13) to
// the instances under the gesture that handle its local subtype and to every instance handling its
// global one, with a data map read through event_data. Nothing runs unless some object handles a
// gesture event. Main thread only.
#pragma once

#include <cstdint>

enum GestureEventKind : int32_t {
    Gesture_Tap = 0,
    Gesture_DoubleTap = 1,
    Gesture_DragStart = 2,
    Gesture_Dragging = 3,
    Gesture_DragEnd = 4,
    Gesture_Flick = 5,
    Gesture_PinchStart = 6,
    Gesture_PinchIn = 7,
    Gesture_PinchOut = 8,
    Gesture_PinchEnd = 9,
    Gesture_RotateStart = 10,
    Gesture_Rotating = 11,
    Gesture_RotateEnd = 12,
};

// local: the kind; global: 64 + the kind; -1 for kinds above 12.
int32_t Gesture_EventSubtype(int32_t kind, bool global);

// The frame's update, from the mouse pass.
void Gesture_Update();
// Drops every gesture, track and undelivered event with its map; the gesture objects are counted
// again by the next game.
void Gesture_Shutdown();

// The microsecond clock the update reads; null puts the runner's clock back.
using GestureClock = int64_t (*)();
void Gesture_SetClock(GestureClock clock);

// Inches from window pixels through the display's density (96 when it is unknown).
float Gesture_DistanceInches(float dx, float dy);
