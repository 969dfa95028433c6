// The session core's own log and its fatal check. The log is off unless the environment switches
// it on ("rollback_log", and "rollback_log_file" for a file "log-<pid>.log" in the working
// folder); both are read once, on the first line. The assertion reports and ends the process
// with exit code 1. Main thread only.
#pragma once

// Whether an environment value switches something on: a non-zero integer or "true" in any case.
// Null and empty values are off.
bool RollbackLog_SwitchValue(const char* value);

// One line of the core's log, "<seconds>.<milliseconds> : " then the formatted text.
void RollbackLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The core's fatal check: logs "Assertion: <condition> @ <file>:<line> (pid:<pid>)", shows it
// under "Rollback Assertion Failed" (the error console when headless) and exits with code 1.
[[noreturn]] void RollbackAssertFailed(const char* condition, const char* file, int line);

#define ROLLBACK_ASSERT(condition, text) \
    do { \
        if (!(condition)) RollbackAssertFailed(text, __FILE__, __LINE__); \
    } while (false)
