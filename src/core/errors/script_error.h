// The one report of runtime errors of the script layer, and the error state the error builtins
// read. Before the game data starts loading an error is shown (console, dialog, end of game);
// from then on it becomes a KWVSLException carrying an error struct, which scripts may catch and
// whose uncaught end is HandleUncaughtException. Main thread only; on any other thread an error
// is written on the error console and the call returns.
#pragma once

#include "core/values/value.h"

#include <string>

struct ScriptErrorState {
    bool suppressed = false;  // nothing is formatted or reported; `pending` is set instead
    bool pending = false;     // an error was suppressed since the last code run began
    bool occurred = false;    // read and cleared by error_occurred
    bool aborting = false;    // an error ends the game; later ones are not shown
    // Set when the game data starts loading (its name tables exist from then on): errors throw.
    bool throwing = false;
    RValue lastError{};       // a string value once an error was shown; read by error_last
    RValue pendingText{};     // the message of a failed run, for its caller to report
    // What exception_unhandled_handler installed; a callable one decides an uncaught exception's
    // exit code.
    RValue unhandledHandler{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
};

extern ScriptErrorState ScriptErrors;

// Formats into a 1024-byte buffer (cut at 1023 characters) and reports it with ShowErrorReport.
void ScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports a finished text; a '%' in it is printed as it stands.
void ScriptErrorText(const char* text);

// Builds the report of a runtime error: the header of the running event, the message and the
// trace frames; then throws it, or (before the game data loads) shows it.
void ShowErrorReport(const char* message);

// Shows a finished report: the error dialog (unless headless or "-noerrors"), the error console,
// and the end of the game. Does nothing once the game is aborting.
void ShowErrorText(const char* text);
// Where ShowErrorText sends the report in place of the dialog while a debugger is connected: the
// debugger link sets it at start-up. It holds the game until the debugger resumes it, and answers
// false (the dialog then shows the report) when no debugger is connected.
extern bool (*ShowErrorToDebugger)(const char* text);

// The dialog's text: a rule of 43 underscores, then the message with tabs as 7 spaces and every
// line break (a "\r\n" or "\n\r" pair counts as one) written "\r\n".
std::string ErrorDialogText(const char* message);

// The end of an exception nobody caught: the game's handler decides the exit code, or else the
// report is shown and the code is 1. Stores the exit code in Startup and ends the process.
[[noreturn]] void HandleUncaughtException(const RValue* value);
