// What the gamepad back ends do when a device comes or goes: the legacy joysticks are found
// again, XInput checks its pads, DirectInput enumerates its devices. The window procedure calls
// them on a device change. Empty until the gamepad back ends arrive. Main thread only.
#pragma once

void JoystickRedetect();
void XInput_Rescan();
void DInput_Rescan();
