// The builtin_sweep target: the bytes choose calls into the builtin table of a running
// builder-made game (its room entered, the recording device current), each call a builtin, an
// argument count and each argument's row of the sweep's hostile table. The host and the sweep's
// values are kept between inputs; what an input's calls made is let go of after it, and each input
// ends as a frame does, so the vertex ring and the scratch texts hold what recent inputs needed. What
// a game keeps for its whole run and the sweep cannot let go of one by one (rooms, sprites, ...)
// ends the host's game when an input added to it, so the next input loads the game afresh: the
// host's memory stays flat across inputs. The host's save area is a folder of its own, emptied after
// each input: the swept file builtins write, rename and delete there with hostile names, and no
// input meets the files of one before it.
#include "fuzz/entries/reader_entries.h"

#include "fuzz/entries/builtin_sweep.h"
#include "fuzz/entries/recording_device.h"

#include "datafile/writer.h"

#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/scratch_text.h"
#include "draw/text/font_table.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/textures/surfaces.h"
#include "io/sandbox/sandbox_folders.h"
#include "motion/paths/path_table.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "sequences/time_sources/time_source_manager.h"
#include "sequences/timelines/timeline_table.h"
#include "shell/frame/room_change.h"
#include "sprites/table/sprite_table.h"

#include "temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Each call takes two bytes for the builtin, one for the count and one for each argument.
constexpr size_t kLargestInput = 4096;

// The builder's minimal game: one room with the instance the builtins run in.
constexpr int32_t kHostInstance = 100001;

// The fuzz programs are sanitized and share the machine with their other workers: a call may take
// four times a release build's bound before it is a finding.
constexpr double kFuzzSlowdown = 4;

// The sizes of what a game keeps for its whole run, which builtins add to and no builtin the sweep
// calls takes away again (no builtin takes a room away): the tables of rooms, sprites, fonts,
// paths, timelines and time sources, and the host room's layers.
struct KeptSizes {
    int32_t rooms, sprites, fonts, paths, timelines, timeSources, layers;
    bool operator==(const KeptSizes&) const = default;
};

KeptSizes SizesNow()
{
    return {Room_Count(), Sprite_Count(), Font_Count(), Path_Count(), TimeLine_GetCount(), TimeSource_Count(),
            CurrentRoom != nullptr ? CurrentRoom->layers.count : 0};
}

// The user's data folder pointed at a fresh folder while the host is kept, and back after.
class ScratchSaveArea {
public:
    ScratchSaveArea()
    {
        if (const char* data = std::getenv("XDG_DATA_HOME")) saved_ = data;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        SaveFolder_Reset();
    }
    ~ScratchSaveArea()
    {
        if (saved_) setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        SaveFolder_Reset();
    }
    ScratchSaveArea(const ScratchSaveArea&) = delete;
    ScratchSaveArea& operator=(const ScratchSaveArea&) = delete;

    void Empty() const
    {
        std::error_code ignored;
        std::vector<std::filesystem::path> entries;
        for (std::filesystem::directory_iterator entry(folder_, ignored), end; entry != end; entry.increment(ignored))
            entries.push_back(entry->path());
        for (const std::filesystem::path& entry : entries) std::filesystem::remove_all(entry, ignored);
    }

private:
    TempFolder folder_{"builtin_sweep"};
    std::optional<std::string> saved_;
};

struct KeptHost {
    ScratchSaveArea saveArea;
    RecordingDevice device;
    std::optional<BuiltinSweep> sweep;
    std::vector<int32_t> swept;
    int32_t skipped = -1;
    // The builtins that change the room table's definitions in place, so that no size tells.
    std::vector<int32_t> roomEditors;
    KeptSizes sizes{};
};

std::optional<KeptHost> Kept;

KeptHost* KeepHost()
{
    if (Kept) return &*Kept;
    static const std::vector<uint8_t> image = datafile::WriteDataFile(datafile::MinimalGame());
    if (!FuzzHost_LoadGame(image)) {
        FuzzHost_ForgetGame();
        return nullptr;
    }
    // Ids another target's room left behind would shadow the host's instance.
    InstanceIdMap_Clear();
    FuzzHost_EnterFirstRoom();
    CInstance* self = Instance_FindById(kHostInstance);
    if (self == nullptr) {
        Room_SetRuntime(0, nullptr);
        CurrentRoom = nullptr;
        Room_FreeAll();
        FuzzHost_ForgetGame();
        return nullptr;
    }
    // As the runner does from its start: a block that cannot be had is the caller's script error.
    MemoryManager_SetFailureHandler([](const char* message) { ScriptError("%s", message); });
    Kept.emplace();
    Kept->sweep.emplace(self, kFuzzSlowdown);
    Kept->swept = BuiltinSweep::SweptBuiltins();
    // Its result may be the longest text, 2 GB, which the sweep's bound allows and this program's
    // memory limit does not hold. Its calls are read and skipped, so the bytes name the same
    // builtins as before.
    Kept->skipped = Builtin_FindIndex("string_repeat");
    for (const char* name : {"room_assign", "room_instance_add"}) Kept->roomEditors.push_back(Builtin_FindIndex(name));
    Kept->sizes = SizesNow();
    return &*Kept;
}

}  // namespace

void FuzzRead_BuiltinSweep(std::span<const uint8_t> bytes)
{
    if (bytes.size() > kLargestInput) return;
    KeptHost* host = KeepHost();
    if (host == nullptr || host->swept.empty()) return;
    BuiltinSweep& sweep = *host->sweep;
    bool editedRooms = false;
    size_t at = 0;
    while (at + 3 <= bytes.size()) {
        const int32_t index = host->swept[(size_t(bytes[at]) << 8 | bytes[at + 1]) % host->swept.size()];
        const int32_t count = bytes[at + 2] % (BuiltinSweep::LargestCount(index) + 3);
        at += 3;
        std::vector<int32_t> choices;
        for (int32_t i = 0; i < count; ++i, ++at) {
            const int32_t byte = at < bytes.size() ? bytes[at] : 0;
            choices.push_back(byte % (BuiltinSweep::HostileCount() + 1) - 1);
        }
        if (index == host->skipped) continue;
        sweep.CallChosen(index, choices);
        const auto& editors = host->roomEditors;
        editedRooms = editedRooms || std::find(editors.begin(), editors.end(), index) != editors.end();
    }
    sweep.PutBack();
    // The frame ends, as the frame loop ends one: the vertex ring takes back no node the frame
    // drew from, so a host that never ended one would hold every input's vertices; the next frame
    // starts the scratch texts afresh.
    VertexBuilder_Flush();
    VertexBuilder_EndFrame();
    ScratchText_Reset();
    FuzzHost_CollectAll();
    host->saveArea.Empty();
    if (editedRooms || SizesNow() != host->sizes) FuzzKept_BuiltinSweep();
}

void FuzzKept_BuiltinSweep()
{
    if (!Kept) return;
    Kept->sweep.reset();
    // As the runner ends its game: the time sources first, whose roots hold the game's methods,
    // then the room, whose layers drop the instance their scripts run in.
    TimeSource_DeleteAll();
    if (CurrentRoom != nullptr) CurrentRoom->StopLayers();
    Room_SetRuntime(0, nullptr);
    CurrentRoom = nullptr;
    InstanceIdMap_Clear();
    FuzzHost_CollectAll();
    // The surfaces the inputs left, with their textures, while the device that made them is there;
    // the next game's surfaces take the same ids as this one's did, so an input means the same
    // calls whatever games ended before it.
    GR_Surface_EndGame();
    Kept.reset();
    MemoryManager_SetFailureHandler(nullptr);
    CurrentRoomIndex = 0;
    Room_FreeAll();
    FuzzHost_ForgetGame();
}
