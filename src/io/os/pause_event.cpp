/*
 * Holds a pending request and the published flag apart, so the flag changes only in the update.
 */
#include "io/os/pause_event.h"

#include "core/consoles/console.h"

namespace {

bool registered = false;
bool flag = false;

}  // namespace

void RegisterPauseEvent() { registered = true; }

void UpdatePauseEventFlag()
{
    if (registered) {
        // Used up here, so the next update clears the flag unless the event is registered again.
        registered = false;
        DebugConsolePrintf("Pause event has been registered for this frame\n");
        flag = true;
    } else if (flag) {
        DebugConsolePrintf("Pause event has been unregistered\n");
        flag = false;
    }
}

bool PauseEventFlag() { return flag; }
