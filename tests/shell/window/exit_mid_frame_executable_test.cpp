// A library that calls exit() in the middle of a frame (preloaded into the real executable) ends
// the process at a seeded frame while the runner's threads still run: the mixing thread, the job
// workers, the collector's. The static destructors then run beside them, and nothing those
// threads read may go: the process ends with the library's code, never by a signal (under the
// address sanitizer, never with a report either).
#include "shell/frame/executable_run.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <string>

namespace {

constexpr int kRuns = 8;
constexpr unsigned kExitSeed = 1135;

class ExitMidFrameExecutable : public Executable {};

}  // namespace

TEST_F(ExitMidFrameExecutable, ALibrarysExitMidFrameEndsTheProcessWithItsCodeOnly)
{
    std::mt19937 random(kExitSeed);
    std::uniform_int_distribution<int> frame(1, 90);
    for (int run = 0; run < kRuns; ++run) {
        const int swap = frame(random);
        SCOPED_TRACE("exit() in swap " + std::to_string(swap));
        // The library comes first, and the sanitizer's runtime need not.
        const pid_t child = Start({}, {{"LD_PRELOAD", ZOROVE_EXIT_MID_FRAME},
                                       {"ZOROVE_TEST_EXIT_AT_SWAP", std::to_string(swap)},
                                       {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
        ASSERT_GT(child, 0);
        int status = -1;
        if (!WaitForExit(child, status, std::chrono::minutes(1))) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "still running a minute later:\n" << Output();
        }
        const std::string output = Output();
        ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << ":\n" << output;
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 3) << output;
        EXPECT_NE(output.find("Entering main loop."), std::string::npos) << output;
        EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("pure virtual"), std::string::npos) << output;
    }
}
