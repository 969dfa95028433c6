// The one report of runtime errors of the script layer. Until the error report and script
// exceptions are built, an error is formatted and printed on the error console.
#pragma once

void ScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Set by the error report while errors are suppressed; cleared when code runs. A clean-up event is
// not run while it is set.
extern bool ScriptErrorPending;
