// Tables of conversion cases: each value converts to an expected result with or without a
// report, checked with the output captured; the case's value is released afterwards.
#pragma once

#include "core/values/value_copy.h"
#include "error_capture.h"

#include <string>
#include <vector>

template <typename Result>
struct Case {
    RValue value;
    Result expected;
    const char* error;  // a text the report must print, or null for no report
};

// Runs each conversion with its output captured, then releases the case's value.
template <typename Result, typename Convert>
void ExpectConversions(Convert convert, std::vector<Case<Result>> cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        Result result{};
        std::string printed = ErrorsOf([&] { result = convert(&cases[i].value); });
        EXPECT_EQ(result, cases[i].expected) << "case " << i;
        if (cases[i].error) {
            EXPECT_TRUE(Mentions(printed, cases[i].error)) << "case " << i << " printed: " << printed;
        } else {
            EXPECT_EQ(printed, "") << "case " << i;
        }
        RValueRelease(&cases[i].value);
    }
}
