/*
 * Turns the text of a debug_event call into one diagnostic action and returns what it measured as
 * a struct. F_DebugEvent copies the text, makes the result struct and then tests the command words
 * in order, so the first match wins. The counting command gathers its figures from the resource
 * tables, writes them into the struct and prints the same counts to the debug console unless the
 * call is quiet. The switch commands change state held by other modules, which outlasts the call.
 * The text goes to the debugger queue last, whether or not a command matched.
 */
#include "shell/game_builtins/debug_event.h"

#include "audio/engine/emitter.h"
#include "core/builtins/builtin_arguments.h"
#include "core/consoles/console.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/objects/struct_value.h"
#include "core/runtime/startup_settings.h"
#include "core/streams/buffer_table.h"
#include "core/values/value_copy.h"
#include "draw/particles/particles.h"
#include "draw/text/font_table.h"
#include "gfx/textures/surfaces.h"
#include "io/dialogs/dialogs.h"
#include "motion/paths/path_table.h"
#include "motion/planning/grid.h"
#include "platform/system/process.h"
#include "rooms/rooms/room.h"
#include "script/instances/room_instance_lists.h"
#include "script/vm/vm_run.h"
#include "sequences/time_sources/time_source_manager.h"
#include "sequences/timelines/timeline_table.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_kinds.h"

#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr int32_t DebuggerMessage_Text = 1;

// Figures of one table. CountResources fills some of these by position as {count, highest, size},
// so the order of the fields matters.
struct Usage {
    int32_t count;
    int32_t highest;
    int32_t size;
};

// One prefix becomes three members: "list" gives listCount, listMaxIndex and
// listArrayAllocatedSize. Scripts read these names, so a changed suffix changes them for each
// group.
void AddUsage(RValue* result, const char* prefix, const Usage& usage)
{
    const std::string name = prefix;
    Struct_AddReal(result, (name + "Count").c_str(), usage.count);
    Struct_AddReal(result, (name + "MaxIndex").c_str(), usage.highest);
    Struct_AddReal(result, (name + "ArrayAllocatedSize").c_str(), usage.size);
}

Usage DsUsage(int32_t kind)
{
    Usage usage{};
    // The count is the return value; the other two figures come back through the pointers.
    usage.count = Ds_Usage(kind, &usage.highest, &usage.size);
    return usage;
}

// Slots of a table that hold an entry.
template <typename Get>
int32_t Occupied(int32_t slots, Get get)
{
    int32_t count = 0;
    // Slots may be empty, so the slot count alone would be too high: five slots with two null
    // entries count as 3.
    for (int32_t i = 0; i < slots; ++i) count += get(i) != nullptr ? 1 : 0;
    return count;
}

void CountResources(RValue* result, bool quiet)
{
    struct Line {
        const char* label;
        int32_t count;
    };
    const Usage lists = DsUsage(DsKind_List), maps = DsUsage(DsKind_Map), queues = DsUsage(DsKind_Queue);
    const Usage grids = DsUsage(DsKind_Grid), priorities = DsUsage(DsKind_Priority), stacks = DsUsage(DsKind_Stack);
    const GridCounts mpGrids = MPGrid_CountLive();
    Usage buffers{};
    buffers.count = Buffer_CountInUse(&buffers.highest, &buffers.size);
    Usage emitters{};
    emitters.count = AudioEmitter_Usage(&emitters.highest, &emitters.size);
    // The particle calls fill highest and count by reference, in that order, while the struct
    // begins with count; -1 is the starting value of highest.
    Usage systems{0, -1, ParticleSystems_Slots()};
    ParticleSystems_Count(systems.highest, systems.count);
    Usage types{0, -1, ParticleTypes_Slots()};
    ParticleTypes_Count(types.highest, types.count);
    const RoomInstanceLists* running = CurrentRoomInstances();

    AddUsage(result, "list", lists);
    AddUsage(result, "map", maps);
    AddUsage(result, "queue", queues);
    AddUsage(result, "grid", grids);
    AddUsage(result, "priority", priorities);
    AddUsage(result, "stack", stacks);
    AddUsage(result, "mpGrid", {mpGrids.live, mpGrids.highest, mpGrids.length});
    AddUsage(result, "buffer", buffers);
    // Positions in this table matter: the code below takes counts by index, such as lines[8] for
    // surfaces and lines[18] for timelines. An entry inserted in the middle shifts them, and the
    // instances must stay last because printing drops the last line when no room runs.
    const Line lines[] = {
        {"DS Lists", lists.count},
        {"DS Maps", maps.count},
        {"DS Queues", queues.count},
        {"DS Grids", grids.count},
        {"DS Priority", priorities.count},
        {"DS Stacks", stacks.count},
        {"MP Grids", mpGrids.live},
        {"Buffers", buffers.count},
        {"Surfaces", GR_Surface_Count()},
        {"Audio Emitters", emitters.count},
        {"Particle Systems", systems.count},
        {"Particle Emitters", ParticleEmitter_Count()},
        {"Particle Types", types.count},
        {"Time Sources", TimeSource_Count()},
        {"Sprites", Sprite_Count()},
        {"Paths", Occupied(Path_Count(), [](int32_t i) { return Path_Get(i); })},
        {"Fonts", Occupied(Font_Count(), [](int32_t i) { return Font_Get(i); })},
        {"Rooms", Occupied(Room_Count(), [](int32_t i) { return Room_GetByIndex(i); })},
        {"Timelines", TimeLine_CountExisting()},
        {"Instances", running ? running->activeInstances.count : 0},
    };
    Struct_AddReal(result, "surfaceCount", lines[8].count);
    AddUsage(result, "audioEmitter", emitters);
    AddUsage(result, "partSystem", systems);
    Struct_AddReal(result, "partEmitterCount", lines[11].count);
    AddUsage(result, "partType", types);
    Struct_AddReal(result, "timeSourceCount", lines[13].count);
    Struct_AddReal(result, "spriteCount", lines[14].count);
    Struct_AddReal(result, "pathCount", lines[15].count);
    Struct_AddReal(result, "fontCount", lines[16].count);
    Struct_AddReal(result, "roomCount", lines[17].count);
    Struct_AddReal(result, "timelineCount", lines[18].count);
    // Without a running room the member is absent rather than 0, so a script has to check that it
    // exists.
    if (running != nullptr) Struct_AddReal(result, "instanceCount", lines[19].count);
    // Quiet suppresses only the printing; the struct is already complete here.
    if (quiet) return;
    DebugConsolePrintf("Resource Counts\n");
    // The instances' line only while a room runs.
    const size_t printed = std::size(lines) - (running != nullptr ? 0 : 1);
    for (size_t i = 0; i < printed; ++i) DebugConsolePrintf("%s: %d\n", lines[i].label, lines[i].count);
}

// Callback for MemoryManager_DumpStats, which knows the struct only as an untyped pointer;
// F_DebugEvent passes its result there, so the cast restores the real type.
void AddMemoryFigure(void* result, const char* name, int64_t value) { Struct_AddInt64(static_cast<RValue*>(result), name, value); }

// Compares the first `length` characters, case included. Text after them is ignored, and a text
// shorter than that does not match.
bool Begins(const char* text, const char* command, size_t length) { return std::strncmp(text, command, length) == 0; }

}  // namespace

void F_DebugEvent(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const char* read = argc >= 1 ? ArgString(args, 0) : nullptr;
    // A missing or null text becomes an empty string, which matches no command but still yields an
    // empty struct.
    const std::string text = read != nullptr ? read : "";
    // Only a call with exactly two arguments can be quiet.
    const bool quiet = argc == 2 && ArgBool(args, 1);
    RValueFree(&result);
    Struct_Create(&result);
    // The scope lasts until the function returns, so it covers the members that the commands add.
    GcOwnerScope owner(result.object);
    const char* command = text.c_str();
    // Six characters are compared, so "DumpMe" is already enough to select this command.
    if (Begins(command, "DumpMemory", 6)) {
        MemoryManager_DumpStats(AddMemoryFigure, &result, quiet);
    } else if (Begins(command, "CrashNow", 8) || Begins(command, "gg_callback", 11)) {
        // Recognised; neither asks anything of this runner.
    } else if (Begins(command, "VMTraceOn", 9) || Begins(command, "VMTraceOff", 10)) {
        // The VM keeps no trace, so the switch changes nothing.
    } else if (Begins(command, "VMBadRefsIgnore", 15)) {
        VMBadReferencesIgnored = true;
    } else if (Begins(command, "VMBadRefsCrash", 14)) {
        VMBadReferencesIgnored = false;
    } else if (Begins(command, "MultithreadGCOn", 15)) {
        GcSetThreadFrees(true);
    } else if (Begins(command, "MultithreadGCOff", 15)) {
        // Fifteen characters tell the two switches apart, since the fifteenth is "n" in one and
        // "f" in the other.
        GcSetThreadFrees(false);
    } else if (Begins(command, "OutputDebugOn", 13)) {
        Startup.outputDebugString = true;
    } else if (Begins(command, "OutputDebugOff", 14)) {
        Startup.outputDebugString = false;
    } else if (Begins(command, "BreakOnError", 12)) {
        Dialogs_BreakOnError = true;
    } else if (Begins(command, "ResourceCounts", 14)) {
        CountResources(&result, quiet);
    } else if (Begins(command, "GetUsedMem", 10)) {
        const int64_t used = Process_UsedMemoryBytes();
        // A reading is stored as a 64-bit integer; a negative one, meaning no figure, becomes the
        // real -1.
        if (used >= 0) Struct_AddInt64(&result, "usedMem", used);
        else Struct_AddReal(&result, "usedMem", -1);
    }
    // The text goes through "%s" so that percent signs in it are not taken as format directives.
    if (NewRuntime && !LoadedGameHeader.debuggingDisabled) DebugQueueMessage(DebuggerMessage_Text, "%s", text.c_str());
}
