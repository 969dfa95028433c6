/*
 * Asks in the platform's message box; when none can show, the question is logged and answered No
 * without waiting.
 */
#include "io/dialogs/dialogs.h"

#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"
#include "platform/window/message_box.h"

bool Question_ShowModal(const char* caption, const char* text)
{
    if (!Startup.headless && PlatformMessageBox_CanShow()) return PlatformMessageBox_Ask(caption, text);
    DebugConsolePrintf("%s: %s\n", caption, text);
    return false;
}
