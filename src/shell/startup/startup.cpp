#include "shell/startup/startup.h"

#include "audio/engine/audio_engine.h"
#include "audio/engine/sound_asset.h"
#include "core/builtins/builtin_variable_table.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "core/methods/script_ref.h"
#include "script/code/script.h"
#include "core/collections/checksum_crc32.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/errors/fatal_exit.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "script/extensions/extension.h"
#include "core/methods/compiled_frame.h"
#include "core/runtime/job_worker.h"
#include "core/runtime/main_window_state.h"
#include "core/runtime/message_pump.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "script/variables/global_variables.h"
#include "script/vm/vm_run.h"
#include "draw/frame/room_draw.h"
#include "draw/particles/particle_draw.h"
#include "draw/particles/particles.h"
#include "draw/views/camera_manager.h"
#include "draw/views/window_views.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/builtin_images.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/texture_load_manager.h"
#include "net/debugger/debugger_link.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/window/window.h"
#include "rooms/layers/particle_system_elements.h"
#include "sequences/playback/sequence_chunks.h"
#include "shell/datafile/game_data_passes.h"
#include "shell/datafile/runner_load_game.h"
#include "shell/events/skeleton_event_delivery.h"
#include "shell/debugger/debugger_services.h"
#include "shell/frame/debug_overlay_services.h"
#include "shell/frame/effect_game_facts.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/game_speed_timer.h"
#include "shell/frame/profiler_report.h"
#include "shell/frame/room_change.h"
#include "shell/frame/room_draw_passes.h"
#include "shell/frame/stepped_clock.h"
#include "shell/frame/tick.h"
#include "shell/input/high_score.h"
#include "shell/input/input_state.h"
#include "shell/input/pointer_table.h"
#include "shell/physics/physics_step.h"
#include "shell/startup/crash_report.h"
#include "shell/startup/options.h"
#include "shell/startup/run_state.h"
#include "shell/startup/splash.h"
#include "shell/variables/game_variables.h"
#include "shell/variables/instance_variables.h"
#include "shell/variables/view_builtins.h"
#include "shell/window/main_window.h"
#include "sprites/table/sprite_table.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

// Never destroyed: its workers may still run while the process exits.
auto& Workers = *new JobWorkerPool();

constexpr int kVersionMajor = 2023;
constexpr int kVersionMinor = 1;
constexpr int kVersionBuild = 0;
constexpr int kVersionRevision = 76;

void ReportMemoryFailure(const char* message) { ScriptError("%s", message); }

void StartJobWorkers()
{
    StartupConsole.Output("Create Error Form\n");
    JobWorkerPool_Init(&Workers, JobWorkerPool_WorkerCount(ProcessorCount()));
    JobWorkerPool_Start(&Workers);
    AssetJobPool = &Workers;
}

void PrintBanner()
{
    DebugConsolePrintf("\n***************************************\n*     Kiwa Games Zorove v%d.%d(%d)[r%d]    *\n"
                       "***************************************\t \n",
                       kVersionMajor, kVersionMinor, kVersionBuild, kVersionRevision);
}

// The debug menu's version line is the banner's.
void InstallDebugOverlayServices()
{
    char line[64];
    std::snprintf(line, sizeof line, "Kiwa Games Zorove v%d.%d(%d)[r%d]", kVersionMajor, kVersionMinor, kVersionBuild,
        kVersionRevision);
    DebugOverlayServices_Install(line);
}

// False when there is no window: a game no one can see has not started.
bool OpenWindowAndGraphics()
{
    StartupConsole.Output("Create Window\n");
    CreateMainWindow(int32_t(LoadedGameHeader.windowWidth), int32_t(LoadedGameHeader.windowHeight));
    if (!MainWindow.handle) return false;
    StartupConsole.Output("Init Graphics\n");
    SdlGlWindow* glWindow = PlatformWindow_GlWindow(MainWindow.handle);
    GR_Frame_SetClock({MicrosecondClock, SleepAfterDeferredDeletes});
    // The swap chain takes the client size the window chose (the game's size fitted to the screen).
    GR_D3D_Init(glWindow, GR_Display.renderTarget.width, GR_Display.renderTarget.height, LoadedGameHeader.windowFlags);
    StartupConsole.Output("IO Init\n");
    IO_Init();
    StartupConsole.Output("Process Messages\n");
    PumpMessages();
    return true;
}

// The splash, the first frame, the particle shapes' textures, the debugger link and the VM (whose
// step measures the native stack budget), each after its trace line. The load form's line stays
// with nothing after it, so that the trace reads as every start-up's does.
void TraceFrameSetUp()
{
    StartupConsole.Output("Splash!\n");
    if (!Startup.headless && Splash_IsAvailable()) Splash_Show();
    StartupConsole.Output("Start Frame\n");
    GR_BeginFrame();
    StartupConsole.Output("Part Create Textures\n");
    Particles_CreateTextures();
    StartupConsole.Output("Debug Init Remote Interface\n");
    DebuggerServices_Install();
    Debugger_Start(LoadedGameHeader.debuggingDisabled != 0);
    StartupConsole.Output("VM Init\n");
    VM_Init();
    StartupConsole.Output("Create Load Form\n");
}

// The game's own preparation: the game-speed timer takes the header's rate, a newer-runtime game
// draws in its default colour, no frame is counted, and textures are filtered as the header asks.
void Game_Prepare()
{
    if (NewRuntime) {
        GameSpeed.SetFPS(LoadedGameHeader.gameSpeed);
        GR_DrawColour = GR_DefaultColour;
    }
    FrameCounter = 0;
    RenderStates.SetAllStagesFilter(LoadedGameHeader.windowFlags & GR_InitFlag_Interpolate);
}

namespace {

// An unbound method of the named function, for the sequences' stored event functions.
bool SequenceMethodOf(const char* name, int32_t& functionId, RValue& method)
{
    if (!Function_Find(name, &functionId)) return false;
    CScriptRef* function = MethodOfFunction(functionId);
    if (function == nullptr) return false;
    method = RValue{.object = function, .flags = 0, .kind = ValueKind_Object};
    return true;
}

}  // namespace

bool PrepareGame()
{
    StartupConsole.Output("Audio_Init()\n");
    Audio_Init(Options.audioOn);
    Game_Prepare();
    if (!Script_Prepare()) return false;
    Sequence_LinkFunctions(SequenceMethodOf);
    Audio_PrepareAllSounds();
    // Each game start pops this entry and pushes it again, so every run starts from it.
    RenderStates.PushState();
    return true;
}

// The chunk pass, the globals and the game's preparation; false when the game cannot start.
bool LoadAndPrepareGame()
{
    StartupConsole.Output("Do The Work\n");
    std::srand(unsigned(std::time(nullptr)));
    Crc32_InitTable();
    if (!LoadGameData()) {
        ErrorConsolePrintf("Failed to load the game\n");
        return false;
    }
    Sprite_InitTextures();
    StartupConsole.Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    StartupConsole.Output("PrepareGame()\n");
    return PrepareGame();
}

// The steps that need the game data file; false when the run cannot go on.
bool LoadGameAndStart()
{
    if (!RunnerLoadGame(std::filesystem::path(ExecutablePath()).parent_path())) return false;
    StartupConsole.Output("Get Resolution\n");
    if (!GameData_LoadHeader(GameData.image, GameData.size)) return false;
    CrashReport_UseSaveFolder();
    if (!OpenWindowAndGraphics()) return false;
    TraceFrameSetUp();
    if (!LoadAndPrepareGame()) return false;
    StartupConsole.Output("Run_Start\n");
    return true;
}

}  // namespace

const RunnerPhases StartupPhases{
    Runner_EarlyInit, Runner_MainInit, MainLoopPass, EndGame, CloseGameInput, Runner_Shutdown, ResetRunState};

bool Runner_EarlyInit()
{
    MemoryManager_SetFailureHandler(ReportMemoryFailure);
    FatalExit_SetThreadStop(StopRunnerThreads);
    // A display server lost mid-frame ends the process the way a fatal error does.
    PlatformWindow_SetDisplayLostEnd(FatalExit);
    const ScriptStateAtTry state;
    try {
        Timing_Init();
        SteppedClock_ChooseAtStartUp();
        Crc32_InitTable();
        Run_InitState();
        HighScore_Init();
        Variable_InitBuiltins(InstanceVariables_Register, GameVariables_Register);
        GR_Draw_InitCircleTable();
        ViewBuiltins_Register();
        Particles_Init();
        GR_RegisterEmbeddedImages();
        ParticleSystemElements_Install();
        EffectGameFacts_Install();
        SkeletonEvents_Install();
        PhysicsBodies_Install();
        InstallDebugOverlayServices();
        RoomDrawPasses_Install();
        GR_Views_Reset();
        GR_Views_SetCameraSource(Camera_GetViewProjection, Camera_GetInverseViewProjection);
        Surface_SetCameraHooks({View_SaveActiveCamera, View_SetCameraArea, View_RestoreActiveCamera});
        PumpMessages();
    } catch (KWVSLException& exception) {
        state.Restore();
        HandleUncaughtException(&exception.value);
    }
    return true;
}

void Runner_MainInit()
{
    SetSchedulerResolution(TimerPeriodCaps().minimum);
    const ScriptStateAtTry state;
    try {
        StartJobWorkers();
        TextureLoadManager::Init();
        PrintBanner();
        if (LoadGameAndStart()) {
            Profiler_StartRun();
            Run_Start();
            BringMainWindowToFront();
            return;
        }
    } catch (KWVSLException& exception) {
        state.Restore();
        HandleUncaughtException(&exception.value);
    }
    Startup.exitCode = 1;
}

void MainLoopPass()
{
    Pointer_TakeSnapshot();
    RunFrame();
    PumpMessages();
}

void CloseGameInput()
{
    IO_Shutdown();
    Profiler_DumpAtEnd();
}

// A game that ended or aborted leaves its room code behind, and its window, destroyed, posted a
// quit; the next game of the restart loop must not read either as its own end.
void ResetRunState()
{
    PumpMessages();
    Startup.running = false;
    Startup.quitSeen = false;
    PendingRoomCode = RoomCode_None;
}
