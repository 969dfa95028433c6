// A fixture for the array builtins: the maths module registered, arrays made from numbers or
// values, builtins called by name, and every array and result released when the test ends.
#pragma once

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/gc/collector_test_support.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "stdlib/maths/maths_module.h"
#include "value_checks.h"

#include <gtest/gtest.h>

#include <vector>

using Numbers = std::vector<double>;

inline RValue N(double number) { return RValue_Real(number); }

class ArrayBuiltinTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        int32_t index;
        if (!Function_Find("random", &index)) Maths_RegisterBuiltins();
    }

    void TearDown() override
    {
        for (RValue& value : held_) RValueFree(&value);
        CollectorTest::TearDown();
    }

    // An array of numbers and nested arrays, released at the end of the test.
    RValue Make(std::vector<RValue> elements)
    {
        RValue array{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        Array_MakeEmpty(&array);
        for (size_t i = 0; i < elements.size(); ++i) Array_SetValue(&array, &elements[i], nullptr, int32_t(i));
        held_.push_back(array);
        return array;
    }

    RValue MakeNumbers(const Numbers& numbers)
    {
        std::vector<RValue> elements;
        for (double number : numbers) elements.push_back(N(number));
        return Make(std::move(elements));
    }

    RValue Call(const char* name, std::vector<RValue> values)
    {
        std::vector<RValue*> pointers;
        for (RValue& value : values) pointers.push_back(&value);
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
        held_.push_back(result);
        return result;
    }

    static Numbers Contents(const RValue& array)
    {
        Numbers numbers;
        for (int32_t i = 0; array.array != nullptr && i < array.array->length; ++i)
            numbers.push_back(array.array->elements[i].real);
        return numbers;
    }

    std::vector<RValue> held_;
};
