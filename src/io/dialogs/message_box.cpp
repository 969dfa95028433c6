/*
 * Shows a plain message box, or writes the text to the error console when the run is headless or
 * no box can show, so the message still appears and nothing waits for a click.
 */
#include "core/errors/message_box.h"

#include "core/consoles/console.h"
#include "core/runtime/main_window_state.h"
#include "core/runtime/startup_settings.h"
#include "platform/window/message_box.h"

void ShowMessageCaptioned(const char* caption, const char* text)
{
    if (Startup.headless || !PlatformMessageBox_CanShow()) {
        ErrorConsolePrintf("%s\n%s\n", caption, text);
        return;
    }
    PlatformMessageBox_Show(caption, text);
}

void ShowMessageUTF8(const char* text)
{
    if (Startup.headless || !PlatformMessageBox_CanShow()) {
        ErrorConsolePrintf("%s\n", text);
        return;
    }
    // The title is the window caption as it stands at this call.
    PlatformMessageBox_Show(MainWindow.caption.c_str(), text);
}
