// The camera and view builtins, registered together at early start-up before every builtin
// module: the camera_* builtins of draw/views and the view_* builtins, which read and write the
// view slot variables (view_camera, view_visible, the ports, view_surface_id) of the running room.
// Main thread only.
#pragma once

void ViewBuiltins_Register();
