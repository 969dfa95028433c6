// The camera_* builtins over the camera manager. Main thread only.
#pragma once

// Registers the 33 camera builtins.
void Camera_RegisterBuiltins();
