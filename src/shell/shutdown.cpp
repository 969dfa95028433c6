#include "shell/startup.h"

#include "core/builtin_function_table.h"
#include "core/builtin_variable_table.h"
#include "core/garbage_collector.h"
#include "core/global_object.h"
#include "core/job_worker.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/script_exception.h"
#include "gfx/graphics_device.h"
#include "gfx/image_decode.h"
#include "gfx/texture_table.h"
#include "rooms/background.h"
#include "rooms/layer.h"
#include "rooms/room.h"
#include "shell/game_data.h"
#include "shell/main_window.h"
#include "shell/instance_table.h"
#include "shell/object_lists.h"
#include "shell/object_table.h"
#include "shell/room_change.h"

namespace {

// Jobs read texture pages in place in the game data image and fill texture records, so no worker
// may run once either is freed.
void StopJobWorkers()
{
    if (GR_Image_JobPool == nullptr) return;
    JobWorkerPool_Shutdown(GR_Image_JobPool);
    GR_Image_JobPool = nullptr;
}

// Rooms first: freeing a room takes its instances out of the id map and their objects' lists.
void FreeGameTables()
{
    Room_FreeAll();
    Background_Shutdown();
    Function_FreeTable();
    InstanceIdMap_Clear();
    PersistentCarryOver_Free();
    ObjectLists_Free();
    Object_FreeAll();
    GR_Texture_FreeAll();
    Script_Free();
    Variable_FreeBuiltins();
    // After the rooms, whose layers and elements go back to the pools first.
    LayerPools_Free();
}

}  // namespace

void Shutdown()
{
    try {
        StopJobWorkers();
        FreeGameTables();
        GameData_Free();
        GR_Shutdown();
        DestroyMainWindow();
        GlobalObject_Release();
        GC_CollectAll();
        GcWaitAndReset();
        GcStopThread();
    } catch (KWVSLException& exception) {
        HandleUncaughtException(&exception.value);
    }
}
