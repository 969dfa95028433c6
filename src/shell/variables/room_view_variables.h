// The room's background colour, background slots and view slots as builtin variables of the
// global group. Slot variables address slot i by the access's index, slot 0 outside 0 to 7.
// Main thread only.
#pragma once

// Registers them in their fixed order, between room_persistent and mouse_x.
void RoomViewVariables_Register();
