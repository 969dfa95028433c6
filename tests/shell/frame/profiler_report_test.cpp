// The profiler's report file and debugger packets on a fake clock: one line per key whatever its
// parents, a report every interval and at the end, and the single 0 of a packet asked for during
// a frame or twice without one.
#include "shell/frame/profiler_report.h"

#include "core/builtins/builtin_function_table.h"
#include "core/runtime/profiler.h"
#include "core/runtime/startup_settings.h"
#include "core/streams/buffer.h"
#include "core/values/value_conversion.h"
#include "script/code/function_lookup.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Time in microseconds, moved on by hand. It sits at namespace scope because the clock lambda
// captures nothing, and the fixture and the clock must see the same value.
int64_t profilerNow = 0;

// Never run by these tests: the profiler is told of the builtin by its index, so only a registered
// name is needed.
void NoEffect(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

class ProfilerReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        profilerNow = 1000;
        Profiler::SetClock([] { return profilerNow; });
        Function_FreeTable();
        Builtin_Register("sample_builtin", NoEffect, 0);
        Function_Find("sample_builtin", &builtin);
        Startup.profileDumpFile = file.string();
        Startup.profileDumpInterval = 5;
        Profiler_StartRun();
    }
    // The clock, function table and settings are global, so each is put back for the tests that
    // follow.
    void TearDown() override
    {
        Profiler::Free();
        Profiler::SetClock(nullptr);
        Function_FreeTable();
        Startup = StartupSettings{};
    }

    // One 1-second frame: the builtin runs for 10 microseconds under the step and under the alarms.
    void Frame()
    {
        Profiler::FrameBegin();
        // The same builtin index is opened under two different sections, which gives one key two
        // parents. Each End closes the innermost open entry, so the builtin ends before its
        // section.
        for (int32_t section : {ProfileSection_HandleStep, ProfileSection_HandleAlarm}) {
            Profiler::Begin(ProfileKind_Section, section);
            Profiler::Begin(ProfileKind_Builtin, builtin);
            profilerNow += 10;
            Profiler::End();
            Profiler::End();
        }
        // Added once both sections are closed, so the second counts towards the frame but not
        // towards the 10 microseconds of either call.
        profilerNow += 1000000;
        Profiler::FrameEnd();
    }

    std::string Report() const
    {
        // Stream buffer iterators keep whitespace, which the column match relies on. A missing
        // file reads as an empty string.
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    const TempFolder folder{"profile"};
    // Built from folder, so it must stay declared after it: members are initialised in declaration
    // order.
    const std::filesystem::path file = folder / "profile.txt";
    int32_t builtin = -1;
};

TEST_F(ProfilerReport, OneBuiltinUnderTwoParentsIsOneLine)
{
    Frame();
    Profiler_Dump();
    const std::string report = Report();
    const size_t line = report.find("sample_builtin");
    ASSERT_NE(line, std::string::npos) << report;
    EXPECT_EQ(report.find("sample_builtin", line + 1), std::string::npos) << "merged: " << report;
    // Two calls of 10 microseconds make 20, or 0.020 ms, at 0.010 ms a call. The search starts at
    // the builtin's name to skip rows printed before it.
    EXPECT_NE(report.find("0.020        0.010        2.000", line), std::string::npos) << report;
    EXPECT_NE(report.find("[HandleStep]"), std::string::npos);
    EXPECT_NE(report.find("Frame Count:                   1"), std::string::npos) << report;
}

TEST_F(ProfilerReport, AReportComesEveryIntervalAndAtTheEnd)
{
    Frame();  // the first frame starts the interval
    // Counted from the end of the first frame, four frames of 1.00002 s come to 4.00008 s, and the
    // next makes 5.0001 s.
    for (int frame = 0; frame < 4; ++frame) Frame();
    EXPECT_FALSE(std::filesystem::exists(file)) << "five seconds have not yet passed";
    Frame();
    EXPECT_TRUE(std::filesystem::exists(file)) << "just over five seconds";
    // Removed so that finding the file later proves a new report was written.
    std::filesystem::remove(file);
    for (int frame = 0; frame < 5; ++frame) Frame();
    EXPECT_TRUE(std::filesystem::exists(file)) << "again after five more seconds";
    std::filesystem::remove(file);
    Profiler_DumpAtEnd();
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ProfilerReport, APacketDuringAFrameOrWithoutNewFramesIsTheSingleZero)
{
    Profiler::FrameBegin();
    Buffer_Standard during(0, BufferKind_Grow, 1);
    Profiler_WritePacket(&during);
    // Four bytes are a single 32-bit number, with no frame data after it.
    EXPECT_EQ(during.usedSize, 4);
    Profiler::FrameEnd();
    Buffer_Standard after(0, BufferKind_Grow, 1);
    Profiler_WritePacket(&after);
    // Writing left the position at the end, so it is rewound before the frame count is read. That
    // count is 1: the packet asked for mid-frame did not use the frame up.
    after.Seek(0, 0);
    RValue frames{};
    after.Read(BufferType_S32, &frames);
    EXPECT_EQ(RValueToReal(&frames), 1);
    Buffer_Standard again(0, BufferKind_Grow, 1);
    Profiler_WritePacket(&again);
    EXPECT_EQ(again.usedSize, 4);
}

}  // namespace
