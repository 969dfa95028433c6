// The thresholds that turn touches into gestures, which scripts read and set through the gesture
// builtins. Times are microseconds, distances inches, angles degrees. Main thread only.
#pragma once

#include <cstdint>

struct GestureSettings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f;  // inches per second
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;
    float pinchAngleAway = 45.0f;
    float pinchOppositeAngle = 45.0f;
    float rotateAngle = 5.0f;
    int64_t rotateTime = 160000;
    bool tapCount = true;
    int32_t gestureObjectCount = -1;  // objects with gesture events; -1 until counted
};

extern GestureSettings Gestures;

// The 22 setters and getters of the settings (times in seconds).
void Gesture_RegisterBuiltins();
