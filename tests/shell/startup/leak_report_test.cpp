// Under the address sanitizer, a block leaked in a whole run of the runner with a window (the GL
// driver and its libraries loaded, as in the runs whose leak check died at exit) is reported when
// the child exits, with the leak checker's __tls_get_addr interceptor off as the test runs set it.
#include "datafile/writer.h"

#include "shell/frame/fake_frame_clock.h"

#include "core/runtime/message_pump.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#ifdef ZOROVE_SANITIZE

namespace {

constexpr size_t kLeakedBytes = 4242;
void* volatile LeakedBlock = nullptr;

// The second frame drops the only pointer to a block of its own, then the run ends.
void LeakingFrame()
{
    static int32_t frame = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    if (++frame < 2) return;
    LeakedBlock = std::malloc(kLeakedBytes);
    LeakedBlock = nullptr;
    PostQuitToMainWindow();
    PumpMessages();
}

class LeakReport : public RunnerChildTest {
protected:
    LeakReport() : RunnerChildTest("ZOROVE_LEAK_REPORT_TEST_FOLDER") {}

    void SetUp() override
    {
        RunnerChildTest::SetUp();
        if (const char* options = std::getenv("ASAN_OPTIONS")) options_ = options;
        setenv("ASAN_OPTIONS", (options_.value_or("") + ":intercept_tls_get_addr=0").c_str(), 1);
    }

    void TearDown() override
    {
        if (options_) setenv("ASAN_OPTIONS", options_->c_str(), 1);
        else unsetenv("ASAN_OPTIONS");
        RunnerChildTest::TearDown();
    }

private:
    std::optional<std::string> options_;
};

}  // namespace

TEST_F(LeakReport, ABlockLeakedInARunWithAWindowIsReportedAtExit)
{
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(datafile::MinimalGame()));
    RunnerPhases phases = StartupPhases;
    phases.runFrame = LeakingFrame;
    const std::string report = "ERROR: LeakSanitizer: detected memory leaks.*Direct leak of " + std::to_string(kLeakedBytes) +
                               " byte\\(s\\) in 1 object\\(s\\)";
    EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(1), report);
}

#endif
