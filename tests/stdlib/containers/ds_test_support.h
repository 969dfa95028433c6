// Small builders for the container tests: values that release themselves, what a call prints,
// and a fixture that leaves every handle table empty after each test.
#pragma once

#include "core/text/shared_text.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_teardown.h"
#include "value_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The error a builtin shows for a handle that names no container.
inline const std::string kMissing = "Data structure with index does not exist.";


// Four bytes as the text form of a container writes them: little-endian, two capital hex digits each.
inline std::string Hex32(uint32_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int byte = 0; byte < 4; ++byte) {
        const uint32_t b = (value >> (8 * byte)) & 0xFF;
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

inline RValue Undef() { return Typed(ValueKind_Undefined); }

// A string value that releases itself.
struct Text {
    RValue value;
    explicit Text(const char* text)
    {
        value.flags = 0;
        RValueInitString(&value, text);
    }
    ~Text() { RValueFree(&value); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
};

// A value slot that releases what it receives.
struct Held {
    RValue value = Typed(ValueKind_Undefined);
    ~Held() { RValueFree(&value); }
};

inline std::string TextOf(const RValue* value)
{
    const char* text = RValueKind(value) == ValueKind_String ? RValueStringText(value) : nullptr;
    return text != nullptr ? text : "";
}

template <typename Action>
std::string PrintedBy(Action action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// Whether the value is a real of that number.
inline bool IsReal(const RValue* value, double number) { return value->kind == ValueKind_Number && value->real == number; }

class DsTest : public testing::Test {
protected:
    void TearDown() override
    {
        Ds_DestroyAll();
        Ds_SetPrecision(0.00000001);
    }
};

#include "core/gc/collector_test_support.h"

// For tests whose containers hold arrays or structs: the collector's roots exist, and every
// container is gone before the collector frees what is left.
class DsCollectorTest : public CollectorTest {
protected:
    void TearDown() override
    {
        Ds_DestroyAll();
        CollectorTest::TearDown();
    }
};
