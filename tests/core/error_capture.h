// What the error reports of an action print (ScriptError prints on the error console while no
// game's scripts are loaded).
#pragma once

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
