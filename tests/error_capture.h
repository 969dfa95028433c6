// What the error reports of an action print (ScriptError prints on the error console while no
// game data is loading). An error shown before ends the game, and a game that is ending shows no
// more errors, so each capture starts from a game that is not ending.
#pragma once

#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"

#include <gtest/gtest.h>

#include <string>

template <typename Action>
std::string ErrorsOf(Action action)
{
    ScriptErrors.aborting = false;
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        testing::internal::GetCapturedStdout();  // gives standard output back before the test fails
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// For its scope, errors are shown as before the game data loads instead of thrown, so a test can
// read the report and see the game go on.
class ErrorsShown {
public:
    ErrorsShown() : throwing_(ScriptErrors.throwing) { ScriptErrors.throwing = false; }
    ~ErrorsShown() { ScriptErrors.throwing = throwing_; }
    ErrorsShown(const ErrorsShown&) = delete;
    ErrorsShown& operator=(const ErrorsShown&) = delete;

private:
    bool throwing_;
};

inline bool Mentions(const std::string& printed, const std::string& text) { return printed.find(text) != std::string::npos; }

// The printed text is one error report whose message is `message`: the report's header ends in
// three line breaks, and the message is its last line.
inline bool ShowsError(const std::string& printed, const std::string& message)
{
    const std::string tail = "\n\n\n" + message + "\n\n";
    return printed.starts_with("ERROR!!! :: ") && printed.ends_with(tail);
}

// For its scope, allocation failures are reported as the runner reports them: through ScriptError.
class AllocationFailuresReported {
public:
    AllocationFailuresReported()
    {
        MemoryManager_SetFailureHandler([](const char* message) { ScriptError("%s", message); });
    }
    ~AllocationFailuresReported() { MemoryManager_SetFailureHandler(nullptr); }
    AllocationFailuresReported(const AllocationFailuresReported&) = delete;
    AllocationFailuresReported& operator=(const AllocationFailuresReported&) = delete;
};
