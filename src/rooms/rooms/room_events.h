// What rooms need of the event dispatch above them, which the shell defines
// (shell/events/room_events.cpp). Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// Runs the clean-up event of an instance its room lets go.
void RoomEvents_CleanUp(CInstance* instance);

// Destroys the instance with that id, its destroy event first, as a removed layer element asks.
void RoomEvents_DestroyInstance(int32_t id);

// Carries out the managed destroy scheduled for the instance when its frame lies below the
// limit: the confirmed frame, or with `rollback` the rollback frame + 1. An instance scheduled in
// the confirmed frame itself still waits, so that a re-simulated frame finds it. True when it did.
bool RoomEvents_CarryOutManagedDestroy(CInstance* instance, bool rollback);
