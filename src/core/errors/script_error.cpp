/*
 * Takes runtime errors from the script layer and shows the finished ones. On the main thread
 * ScriptError formats the message and hands it to ShowErrorReport, unless errors are suppressed.
 * ShowErrorText shows a finished report, records it in ScriptErrors and sets the game to end, with
 * ErrorDialogText laying out the dialog's text.
 */
#include "core/errors/script_error.h"

#include "core/consoles/console.h"
#include "core/errors/error_dialog.h"
#include "core/errors/error_report_services.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "platform/system/thread.h"

#include <cstdarg>
#include <cstdio>

ScriptErrorState ScriptErrors;
bool (*ShowErrorToDebugger)(const char* text) = nullptr;

namespace {

constexpr size_t MessageSize = 1024;
constexpr int DialogRuleLength = 43;
constexpr int DialogTabWidth = 7;

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void ScriptError(const char* format, ...)
{
    const bool mainThread = ThreadIsMain();
    // The thread is tested first, so other threads do not touch ScriptErrors. A suppressed error
    // returns before its arguments are formatted.
    if (mainThread && ScriptErrors.suppressed) {
        ScriptErrors.pending = true;
        return;
    }
    char message[MessageSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    // Nothing on another thread can catch a script exception, and the report's state is the main
    // thread's: there the error is only logged.
    if (!mainThread) return ErrorConsolePrintf("ERROR!!! :: %s\n", message);
    ShowErrorReport(message);
}

void ScriptErrorText(const char* text) { ScriptError("%s", text); }

void ShowErrorText(const char* text)
{
    if (ScriptErrors.aborting) return;
    // The order matters: the debugger is asked only when message boxes are enabled, and the dialog
    // opens only if no debugger took the report.
    if (!Startup.headless && Startup.showErrorMessageBoxes &&
        (ShowErrorToDebugger == nullptr || !ShowErrorToDebugger(text)))
        ErrorDialog_Show(ErrorDialogText(text).c_str(), false);
    RValueSetString(&ScriptErrors.lastError, text);
    if (!ScriptErrors.suppressed) ErrorConsole.Output("ERROR!!! :: %s\n", text);
    ScriptErrors.occurred = true;
    ScriptErrors.aborting = true;
    // The game does not end inside this call: the room code and the posted quit request it, and
    // control returns to the caller.
    PendingRoomCode = RoomCode_Abort;
    ErrorReport_StopGame();
}

std::string ErrorDialogText(const char* message)
{
    std::string text = "\r\n" + std::string(DialogRuleLength, '_') + "\r\n";
    for (const char* c = message; *c; ++c) {
        if (*c == '\t') {
            text.append(DialogTabWidth, ' ');
        } else if (IsLineBreak(*c)) {
            text += "\r\n";
            // At the last character c[1] is the terminator, so looking ahead stays inside the
            // text.
            if (IsLineBreak(c[1])) ++c;
        } else {
            text += *c;
        }
    }
    return text;
}
