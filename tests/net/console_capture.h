// The console's lines for a scope; given back on every way out, so a failed assertion leaves no
// capture open behind it.
#pragma once

#include <gtest/gtest.h>

#include <string>

class ConsoleCapture {
public:
    ConsoleCapture() { testing::internal::CaptureStdout(); }
    ~ConsoleCapture()
    {
        if (!taken_) testing::internal::GetCapturedStdout();
    }
    std::string Take()
    {
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};
