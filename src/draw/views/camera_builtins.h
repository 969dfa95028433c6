// The camera_* builtins over the camera manager. Main thread only.
#pragma once

struct RoomView;

// The running room's eight views, or null without a room: the shell knows the running room, and
// destroying a camera rebinds the view cameras from them.
using RunningRoomViews = RoomView* const* (*)();
void CameraBuiltins_SetRoomViews(RunningRoomViews views);

// Registers the 33 camera builtins.
void Camera_RegisterBuiltins();
