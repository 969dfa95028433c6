#include "shell/startup/startup.h"

#include "audio/engine/audio_engine.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "script/code/debug_info.h"
#include "script/code/debug_side_file.h"
#include "script/code/script.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"
#include "core/methods/compiled_frame.h"
#include "core/objects/global_object.h"
#include "core/runtime/job_worker.h"
#include "core/runtime/profiler.h"
#include "core/runtime/runner_state.h"
#include "core/streams/buffer_table.h"
#include "script/variables/global_variables.h"
#include "draw/effects/effects_manager.h"
#include "draw/particles/particles.h"
#include "draw/text/font_table.h"
#include "draw/text/text_draw.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/vertex_format.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/texture_table.h"
#include "io/async/async_requests.h"
#include "io/async/http_threads.h"
#include "io/buffers/buffer_async.h"
#include "io/files/file_slots.h"
#include "io/files/file_system_builtins.h"
#include "io/files/ini_builtins.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_folders.h"
#include "net/debugger/debugger_link.h"
#include "net/sockets/network_poll.h"
#include "motion/planning/grid.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/room.h"
#include "rooms/rooms/saved_game.h"
#include "sequences/time_sources/time_source_manager.h"
#include "sequences/timelines/timeline_table.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/playback/sequence_manager.h"
#include "shell/datafile/game_data_passes.h"
#include "shell/events/event_passes.h"
#include "shell/frame/room_change.h"
#include "shell/input/gestures.h"
#include "shell/input/high_score.h"
#include "shell/objects/object_lists.h"
#include "shell/platform/video_builtins.h"
#include "shell/startup/run_state.h"
#include "shell/window/main_window.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/containers/ds_teardown.h"
#include "stdlib/gif_recording/gif_recording.h"

namespace {

// Jobs read texture pages in place in the game data image and fill texture records, so no worker
// may run once either is freed.
void StopJobWorkers()
{
    if (AssetJobPool == nullptr) return;
    JobWorkerPool_Shutdown(AssetJobPool);
    AssetJobPool = nullptr;
}

// The time sources first, whose roots hold the game's methods and argument copies; then the rooms:
// freeing a room takes its instances out of the id map and their objects' lists.
void FreeGameTables()
{
    TimeSource_DeleteAll();
    Room_FreeAll();
    // The effects' constructor instance points at the internal object, which goes below.
    FX_EndGame();
    Background_Shutdown();
    Sprite_FreeAll();
    // After the rooms, whose sequence elements free their own instances first.
    CSequenceManager::Clear();
    // After the sprites, whose own sequences are the last holders of curves.
    CAnimCurveManager::FreeAll();
    Function_FreeTable();
    InstanceIdMap_Clear();
    PersistentCarryOver_Free();
    ObjectLists_Free();
    Object_FreeAll();
    // Names of the loaded timelines lie in the game data image.
    TimeLine_FreeAll();
    Particles_Shutdown();
    MPGrid_FreeAll();
    Gif_FreeAll();
    GR_Texture_FreeAll();
    Font_Shutdown();
    GR_Text_Shutdown();
    // After the other graphics tables, while the device that draws the last batch is still there:
    // a game restarted in this process starts with no format of this one.
    VertexFormat_FreeAll();
    Script_Free();
    Variable_FreeBuiltins();
    Variable_Global_Free();
    // After the rooms, whose layers and elements go back to the pools first.
    LayerPools_Free();
}

// What the game wrote into open files, its ini and its waiting asynchronous saves reach the save
// area while its folder is still known. Undelivered requests and a queued load hold maps and
// buffers of this game; the next game of a restart must neither receive nor load them, nor
// inherit this game's whitelisted folders or save folder.
void ForgetRequestsAndFiles()
{
    FileSlots_CloseAll();
    IniBuiltins_CloseCurrent();
    FileFind_Close();
    BufferAsync_GameEnd();
    GameLoad_ClearQueue();
    AsyncEvents_Clear();
    FileWhitelist_ClearAll();
    SaveFolder_Reset();
}

// async_load names a map that is about to go.
void DestroyDataStructures()
{
    Ds_DestroyAll();
    AsyncEventMapId = -1;
}

}  // namespace

void StopRunnerThreads()
{
    // The video's thread posts events and feeds a sound source: it stops before either goes.
    VideoBuiltins_EndGame();
    // Sockets and servers close, and WebSocket clients stop their threads, before anything they
    // read goes: the game header their console lines consult, the buffers and maps their events
    // name. The debugger's dialog thread stops with its link.
    Debugger_Shutdown();
    NetworkShutdown();
    StopJobWorkers();
    // The streams and the device's mixing thread read the sounds' samples in the game data image.
    Audio_StopThreads();
    HttpThreads_Forget();
}

void Runner_Shutdown()
{
    const ScriptStateAtTry state;
    try {
        // Dispose methods are game code: none runs once the game's tables start to go.
        RunnerStarted = false;
        // A collection still marking holds this run's objects, which go below.
        GcAbandonCollection();
        Gesture_Shutdown();
        StopRunnerThreads();
        HighScore_Save();
        FreeGameTables();
        // Sounds play from their samples in the game data image.
        Audio_Shutdown();
        GameData_Free();
        DebugSideFile_Free();
        DebugInfo_ClearLineTables();
        GR_Shutdown();
        DestroyMainWindow();
        ForgetRequestsAndFiles();
        Buffer_FreeAll();
        GlobalObject_Release();
        DestroyDataStructures();
        Run_FreeState();
        GcWaitAndReset();
        GcStopThread();
        Profiler::Free();
    } catch (KWVSLException& exception) {
        state.Restore();
        HandleUncaughtException(&exception.value);
    }
}
