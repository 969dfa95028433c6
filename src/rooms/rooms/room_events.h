// What rooms need of the event dispatch above them, which the shell defines
// (shell/events/room_events.cpp). Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// Runs the clean-up event of an instance its room lets go.
void RoomEvents_CleanUp(CInstance* instance);

// Destroys the instance with that id, its destroy event first, as a removed layer element asks.
void RoomEvents_DestroyInstance(int32_t id);

// Carries out the managed destroy scheduled for the instance when its rollback frame is
// confirmed; true when it did.
bool RoomEvents_CarryOutManagedDestroy(CInstance* instance);
