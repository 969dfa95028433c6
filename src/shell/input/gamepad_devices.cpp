#include "shell/input/gamepad_devices.h"

// No gamepad back end exists yet, so a device change has nothing to refresh.
void XInput_Rescan() {}
void DInput_Rescan() {}
