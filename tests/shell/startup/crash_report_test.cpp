// The crash report of a child process that crashes on purpose: the exit code, the lines on
// standard output and the one private report file with the script stack the child pushed.
#include "shell/startup/crash_report.h"

#include "core/errors/stack_trace.h"
#include "core/runtime/startup_settings.h"
#include "platform/system/crash_handler.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Never reached: it only keeps the compiler from proving the recursion endless.
volatile int recursionLimit = -1;

// Each call keeps a 512-byte volatile array on the stack and reads it after the inner call
// returns, so the compiler can't turn the recursion into a loop and the stack really runs out.
[[gnu::noinline]] int Recurse(int depth)
{
    if (depth == recursionLimit) return 0;
    volatile char pad[512];
    pad[0] = char(depth);
    return Recurse(depth + 1) + pad[0];
}

enum class Crash { NullWrite, StackOverflow };

struct ChildResult {
    int exitCode = -1;
    std::string output;
};

class CrashReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The child is forked from this process and would inherit the sanitizer's handling of
        // crashes, so the test is skipped before a child is started.
        if (CrashHandler_Sanitized()) GTEST_SKIP() << "sanitizer builds keep the sanitizer's own report";
    }

    // Forks a child that crashes in the given way, collects what it writes to standard output
    // through a pipe and returns that text with its exit code.
    ChildResult RunCrashingChild(Crash crash)
    {
        int pipeEnds[2];
        EXPECT_EQ(pipe(pipeEnds), 0);
        // Text still buffered here would be copied into the child by fork and could turn up in the
        // captured output.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            Startup.crashDumps = CrashDump_Normal;
            Startup.minidumpDir = dumps.string();
            CrashReport_Install();
            // The frames form a list from the innermost outwards, which is why the report is
            // expected to name vsl_Script_inner before vsl_Script_outer. Being static, they don't
            // lie on the stack that Recurse uses up.
            static StackTraceFrame outer{nullptr, "vsl_Script_outer", 1};
            static StackTraceFrame inner{&outer, "vsl_Script_inner", 2};
            StackTraceHead = &inner;
            if (crash == Crash::NullWrite) *static_cast<volatile int*>(nullptr) = 1;
            Recurse(0);
            // Reached only if the crash didn't end the child; 3 differs from the expected code 1,
            // so the test fails.
            _exit(3);
        }
        // The parent has to give up its own write end, or read would never see the end of the
        // stream. Reading comes before waitpid because a child facing a full pipe would block
        // while the parent waited for it.
        close(pipeEnds[1]);
        ChildResult result;
        char chunk[4096];
        for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) result.output.append(chunk, size_t(got));
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal has no exit code and gives -1, so a crash that the handler
        // didn't turn into an exit is told apart from code 1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    const TempFolder folder{"crash"};
    // Made by the crash report itself.
    const std::filesystem::path dumps = folder / "dumps";
};

TEST_F(CrashReport, ANullWriteAndAStackOverflowAreReportedAndEndWithCodeOne)
{
    for (Crash crash : {Crash::NullWrite, Crash::StackOverflow}) {
        // Each crash starts without the folder, so the count of one file below belongs to this
        // child alone.
        std::filesystem::remove_all(dumps);
        const ChildResult result = RunCrashingChild(crash);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.output.find("Exception detected during headless!\nVSL stack frame is!\n"
                                     "vsl_Script_inner\nvsl_Script_outer\nFailing function is\nvsl_Script_inner\n"),
                  std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("Exception happened code=0000000b address=0x"), std::string::npos) << result.output;
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dumps)) {
            ++files;
            struct stat info {};
            ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
            // The mask drops the file type bits and leaves the permissions: read and write for the
            // owner, nothing for others.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            std::ifstream in(entry.path());
            const std::string report{std::istreambuf_iterator<char>(in), {}};
            EXPECT_NE(report.find("vsl_Script_inner"), std::string::npos);
        }
        EXPECT_EQ(files, 1);
    }
}

}  // namespace
