/*
 * Drains the queue in a loop until it is empty or yields the quit message, which is not dispatched
 * and leaves whatever follows it queued.
 */
#include "core/runtime/message_pump.h"

#include "core/runtime/startup_settings.h"
#include "platform/system/thread.h"
#include "platform/window/window.h"

void PumpMessages()
{
    if (!ThreadIsMain()) return;
    WindowMessage message;
    while (PlatformWindow_PeekMessage(&message)) {
        if (message.kind == WindowMessageKind::Quit) {
            Startup.running = false;
            Startup.quitSeen = true;
            return;
        }
        PlatformWindow_TranslateMessage(message);
        PlatformWindow_DispatchMessage(message);
    }
}
