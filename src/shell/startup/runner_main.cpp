#include "shell/startup/runner_main.h"

#include "core/gc/garbage_collector.h"
#include "io/async/http_threads.h"
#include "platform/system/c_heap.h"
#include "platform/system/process.h"
#include "platform/window/sdl_gl_window.h"
#include "shell/frame/frame_driver.h"
#include "shell/startup/at_file_rename.h"
#include "shell/startup/command_line.h"
#include "shell/startup/crash_report.h"
#include "shell/startup/restart_decision.h"
#include "shell/startup/zorove_globals.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// An empty path stays empty, so the loader reports it as a file it cannot open.
void MakeGameDataFilePathAbsolute()
{
    if (!Startup.gameDataFilePath || Startup.gameDataFilePath->empty()) return;
    std::error_code error;
    fs::path absolute = fs::absolute(*Startup.gameDataFilePath, error);
    if (!error) Startup.gameDataFilePath = absolute.lexically_normal().string();
}

// One run of the game; false when early initialisation failed.
bool RunGame(const fs::path& programFolder, const RunnerPhases& phases)
{
    Startup.restart = false;
    ZoroveGlobals_StartRun();
    ProbeGameDataFile(programFolder);
    ParseCommandLine(&Startup.currentCommandLine);
    GcSetEnabled(Startup.collectorEnabled);
    CrashReport_Install();
    MakeGameDataFilePathAbsolute();
    if (!phases.earlyInit()) return false;
    phases.mainInit();
    if (!Startup.headless)
        while (Startup.running) phases.runFrame();
    if (!Startup.running) phases.endGame();
    phases.closeGameInput();
    phases.shutdown();
    RestartDecision();
    phases.resetRunState();
    Startup.gameDataFilePath.reset();
    return true;
}

}  // namespace

void ProbeGameDataFile(const fs::path& programFolder)
{
    if (programFolder.empty()) return;
    fs::path candidate = programFolder / "data.win";
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) return;
    if (std::ifstream(candidate, std::ios::binary).is_open()) Startup.gameDataFilePath = candidate.string();
}

int RunnerMain(int argc, char** argv, const RunnerPhases& phases)
{
    CHeap_SettleForTheRunner();
    SdlGlWindow_SettleDriverThreads();
    SdlGlWindow_SettleSessionBus();
    ZoroveGlobals_Init();
    Startup.exitCode = 0;
    Startup.currentCommandLine.assign(argv, argv + argc);
    fs::path programFolder = fs::path(ExecutablePath()).parent_path();
    if (!programFolder.empty()) RenameAtFiles(programFolder);
    do {
        // A failed start is a failure of the process, not a normal end.
        if (!RunGame(programFolder, phases)) {
            HttpThreads_StopAll();
            return 1;
        }
    } while (Startup.restart);
    // Every game end has joined its requests' threads; libcurl's state goes with the last one.
    HttpThreads_StopAll();
    SetSchedulerResolution(0);
    return Startup.exitCode;
}
