// What the error reports of an action print (ScriptError prints on the error console while no
// game's scripts are loaded).
#pragma once

#include "core/memory_manager.h"
#include "core/script_error.h"

#include <gtest/gtest.h>

#include <string>

template <typename Action>
std::string ErrorsOf(Action action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

inline bool Mentions(const std::string& printed, const std::string& text) { return printed.find(text) != std::string::npos; }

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
