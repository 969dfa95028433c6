/*
 * Checks where console lines go: to standard output, to the copy file named in Startup, and to
 * standard error when debugger output is on. A test sets Startup, captures the streams, prints,
 * and compares the captured text with the file read back from a temporary folder. Startup and
 * DataFileFormat15 are global, so the fixture restores them after each test. GetCapturedStdout
 * ends a capture, so each new check has to begin with CaptureStdout. The last test covers a
 * console that collects its text in memory.
 */
#include "core/consoles/console.h"
#include "core/data_image/data_file_format.h"
#include "core/runtime/startup_settings.h"
#include "platform/system/platform_log.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class Consoles : public testing::Test {
protected:
    void TearDown() override
    {
        Startup = StartupSettings{};
        DataFileFormat15 = false;
    }

    std::string PathOf(const char* name) const { return (folder / name).string(); }

    std::string FileText(const char* name) const
    {
        // Binary mode keeps carriage returns as written, which the line break test depends on.
        std::ifstream file(folder / name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    const TempFolder folder{"console"};
};

TEST_F(Consoles, EachConsoleCopiesToTheFileOfItsSelectorAndPrintsEveryLine)
{
    Startup.consoleOutputFile = PathOf("output.txt");
    Startup.debugOutputFile = PathOf("debug.txt");
    CaptureStdout();
    ErrorConsolePrintf("x=%d s=%s\n", 42, "abc");
    DebugConsolePrintf("log %u\n", 7u);
    StartupConsole.Output("Create Window\n");
    EXPECT_EQ(GetCapturedStdout(), "x=42 s=abc\nlog 7\nCreate Window\n");
    // The files are read while the program goes on running, so a line must have reached its file
    // by the time the print call returns.
    EXPECT_EQ(FileText("output.txt"), "x=42 s=abc\n");
    EXPECT_EQ(FileText("debug.txt"), "log 7\nCreate Window\n");
}

TEST_F(Consoles, ThePlatformLayersLogOnTheDebugConsole)
{
    Startup.debugOutputFile = PathOf("debug.txt");
    CaptureStdout();
    PlatformLog_Printf("OpenGL: %s\n", "missing");
    EXPECT_EQ(GetCapturedStdout(), "OpenGL: missing\n");
    EXPECT_EQ(FileText("debug.txt"), "OpenGL: missing\n");
}

TEST_F(Consoles, AppendsToWhatTheFileHeld)
{
    Startup.consoleOutputFile = PathOf("output.txt");
    // The temporary stream is closed at the end of this statement, so the earlier line is in the
    // file before the console appends.
    std::ofstream(folder / "output.txt") << "earlier\n";
    CaptureStdout();
    ErrorConsolePrintf("later\n");
    GetCapturedStdout();
    EXPECT_EQ(FileText("output.txt"), "earlier\nlater\n");
}

TEST_F(Consoles, TheStartupConsoleIsSilentWithoutDebugOutput)
{
    // Only the error console's file is set. The startup console follows debugOutputFile, so it
    // neither prints nor creates this file.
    Startup.consoleOutputFile = PathOf("output.txt");
    CaptureStdout();
    StartupConsole.Output("Init Graphics\n");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "output.txt"));
}

TEST_F(Consoles, NewerGameDataFoldsLineBreakPairsOnStandardOutputOnly)
{
    Startup.debugOutputFile = PathOf("debug.txt");
    DataFileFormat15 = true;
    CaptureStdout();
    // Both \r\n and \n\r shrink to one \n, while \r\r is no such pair and stays. The file receives
    // the text unfolded.
    DebugConsolePrintf("a\r\nb\n\rc\r\rd\n");
    EXPECT_EQ(GetCapturedStdout(), "a\nb\nc\r\rd\n");
    EXPECT_EQ(FileText("debug.txt"), "a\r\nb\n\rc\r\rd\n");
    DataFileFormat15 = false;
    CaptureStdout();
    DebugConsolePrintf("a\r\nb\n");
    EXPECT_EQ(GetCapturedStdout(), "a\r\nb\n");
}

TEST_F(Consoles, DebuggerOutputGoesToStandardError)
{
    Startup.outputDebugString = true;
    CaptureStderr();
    CaptureStdout();
    ErrorConsolePrintf("%s\n", "seen twice");
    EXPECT_EQ(GetCapturedStdout(), "seen twice\n");
    EXPECT_EQ(GetCapturedStderr(), "seen twice\n");
}

TEST_F(Consoles, PrintfLinesAreCutAt1023Characters)
{
    // 3000 characters lie between the two limits, so the same text is cut by DebugConsolePrintf
    // and passes whole through Output.
    const std::string longText(3000, 'x');
    CaptureStdout();
    DebugConsolePrintf("%s", longText.c_str());
    EXPECT_EQ(GetCapturedStdout(), std::string(1023, 'x'));
    CaptureStdout();
    DebugConsole.Output("%s", longText.c_str());
    EXPECT_EQ(GetCapturedStdout(), longText) << "a console line itself holds up to 4095 characters";
    CaptureStdout();
    // A null format prints nothing instead of being read.
    DebugConsole.Output(nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(Consoles, LinesOfManyThreadsReachTheCopyFileWhole)
{
    Startup.consoleOutputFile = PathOf("output.txt");
    const std::string body(300, 'q');
    constexpr int Threads = 4;
    constexpr int Lines = 100;
    CaptureStdout();
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&body, t] {
            for (int i = 0; i < Lines; ++i) ErrorConsolePrintf("%d:%s\n", t, body.c_str());
        });
    }
    for (std::thread& writer : writers) writer.join();
    GetCapturedStdout();
    std::istringstream lines(FileText("output.txt"));
    int count = 0;
    // Dropping two characters removes the thread digit and the colon, which works while Threads is
    // at most 10. Lines from different threads may come in any order, but a torn or mixed one no
    // longer equals body.
    for (std::string line; std::getline(lines, line); ++count) EXPECT_EQ(line.substr(2), body) << line;
    EXPECT_EQ(count, Threads * Lines);
}

TEST(TErrStreamConsole, AppendsAndGrowsPastItsFirstBlock)
{
    TErrStreamConsole report;
    EXPECT_STREQ(report.Text(), "");
    const std::string piece(1000, 'r');
    // Pieces of 1000 characters stay below the line limits tested above, so the total of 250002
    // characters tests the growth alone.
    for (int i = 0; i < 250; ++i) report.Output("%s", piece.c_str());
    report.Output("%d|", 5);
    const std::string text = report.Text();
    ASSERT_EQ(text.size(), 250u * 1000u + 2u);
    EXPECT_EQ(text.substr(text.size() - 3), "r5|");
}

}  // namespace
