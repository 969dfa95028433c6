// A fixture for the time-source tests: the collector's roots of a loaded game, the code layer's
// call of callbacks, and a builtin "test_time_source_fired" (and a compiled method) that records
// each call's arguments (reals) after running the test's hook with them. Every source is deleted after each test, so
// ids start at 3 again and every holder the sources rooted must be gone once the globals go.
#pragma once

#include "core/gc/collector_test_support.h"

#include "core/builtins/builtin_function_table.h"
#include "core/values/value_conversion.h"
#include "error_capture.h"
#include "script/code/compiled_calls.h"
#include "sequences/time_sources/time_source_manager.h"
#include "stdlib/calls/script_callback.h"

#include <functional>
#include <vector>

class TimeSourceTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        ScriptCallback_Install(CallMethod);
        if (Builtin_FindIndex("test_time_source_fired") < 0) Builtin_Register("test_time_source_fired", Fired, -1);
        recorder = RValue_Real(Builtin_FindIndex("test_time_source_fired"));
        Calls().clear();
        Hook() = nullptr;
    }

    void TearDown() override
    {
        TimeSource_DeleteAll();
        Hook() = nullptr;
        CollectorTest::TearDown();
    }

    static std::vector<std::vector<double>>& Calls()
    {
        static std::vector<std::vector<double>> calls;
        return calls;
    }
    static std::function<void(const std::vector<double>&)>& Hook()
    {
        static std::function<void(const std::vector<double>&)> hook;
        return hook;
    }

    // The first argument of each call so far: the tests pass each source its own tag.
    static std::vector<double> Tags()
    {
        std::vector<double> tags;
        for (const std::vector<double>& call : Calls()) tags.push_back(call.empty() ? -1 : call[0]);
        return tags;
    }

    // A source under `parent` that calls the recorder with [tag].
    int32_t Create(int32_t parent, double period, int32_t units, double tag, int64_t repetitions = 1,
                   int32_t expiryType = 1)
    {
        RefDynamicArrayOfRValue* array = NewArray(1);
        array->elements[0] = RValue_Real(tag);
        const RValue arguments = ArrayValue(array);
        return TimeSource_Create(parent, {period, units, &recorder, &arguments, repetitions, expiryType});
    }

    // One frame of `microseconds` real time, then the tick's pass with the same delta.
    static void Frame(int64_t microseconds)
    {
        TimeSources_AdvanceRealTime(microseconds);
        TimeSource_Tick(microseconds);
    }

    // A method of compiled code that records its calls as the builtin does.
    static RValue CompiledRecorder()
    {
        auto* method = new CScriptRef();
        method->compiledFunction = CompiledFired;
        return ObjectValue(method);
    }

    RValue recorder{};

private:
    // The arguments are read again after the hook: a callback that reconfigures or destroys its
    // own source must still see them.
    template <typename Argument>
    static void Record(int argc, Argument argument)
    {
        const auto read = [&] {
            std::vector<double> values;
            for (int i = 0; i < argc; ++i) values.push_back(RValueToReal(argument(i)));
            return values;
        };
        if (Hook()) Hook()(read());
        Calls().push_back(read());
    }

    static void Fired(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
    {
        Record(argc, [args](int i) { return &args[i]; });
    }

    // Compiled code reads its arguments through the callers' pointers, where a builtin gets copies.
    static RValue* CompiledFired(KWObjectBase*, KWObjectBase*, RValue* result, int32_t argc, RValue** args)
    {
        Record(argc, [args](int i) { return args[i]; });
        return result;
    }
};
