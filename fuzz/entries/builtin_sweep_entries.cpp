// The builtin_sweep target: the bytes choose calls into the builtin table of a running
// builder-made game (its room entered, the recording device current), each call a builtin, an
// argument count and each argument's row of the sweep's hostile table. The host and the sweep's
// values are kept between inputs; what an input's calls made is let go of after it.
#include "fuzz/entries/reader_entries.h"

#include "fuzz/entries/builtin_sweep.h"
#include "fuzz/entries/recording_device.h"

#include "datafile/writer.h"

#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "gfx/batch/vertex_builder.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/frame/room_change.h"

#include <optional>
#include <vector>

namespace {

// Each call takes two bytes for the builtin, one for the count and one for each argument.
constexpr size_t kLargestInput = 4096;

// The builder's minimal game: one room with the instance the builtins run in.
constexpr int32_t kHostInstance = 100001;

struct KeptHost {
    RecordingDevice device;
    std::optional<BuiltinSweep> sweep;
    std::vector<int32_t> swept;
    int32_t skipped = -1;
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
    Kept->sweep.emplace(self, 1.0);
    Kept->swept = BuiltinSweep::SweptBuiltins();
    // Its result may be the longest text, 2 GB, which the sweep's bound allows and this program's
    // memory limit does not hold. Its calls are read and skipped, so the bytes name the same
    // builtins as before.
    Kept->skipped = Builtin_FindIndex("string_repeat");
    return &*Kept;
}

}  // namespace

void FuzzRead_BuiltinSweep(std::span<const uint8_t> bytes)
{
    if (bytes.size() > kLargestInput) return;
    KeptHost* host = KeepHost();
    if (host == nullptr || host->swept.empty()) return;
    BuiltinSweep& sweep = *host->sweep;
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
        if (index != host->skipped) sweep.CallChosen(index, choices);
    }
    sweep.PutBack();
    // The frame ends, as the frame loop ends one: the vertex ring takes back no node the frame
    // drew from, so a host that never ended one would hold every input's vertices.
    VertexBuilder_Flush();
    VertexBuilder_EndFrame();
    FuzzHost_CollectAll();
}

void FuzzKept_BuiltinSweep()
{
    if (!Kept) return;
    Kept->sweep.reset();
    Room_SetRuntime(0, nullptr);
    CurrentRoom = nullptr;
    InstanceIdMap_Clear();
    FuzzHost_CollectAll();
    Kept.reset();
    MemoryManager_SetFailureHandler(nullptr);
    CurrentRoomIndex = 0;
    Room_FreeAll();
    FuzzHost_ForgetGame();
}
