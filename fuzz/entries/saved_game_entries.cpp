// The saved_game target: each input is queued as a saved game in the running host game, kept
// between inputs, and the load carried out as the tick does. The target checks its own oracle: a refused save changes
// nothing a player could tell apart, and a loaded one saves bytes that load again.
#include "fuzz/entries/reader_entries.h"

#include "datafile/writer.h"
#include "rooms/rooms/saved_game_host.h"

#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/carried_instances.h"
#include "rooms/rooms/saved_game.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

const std::vector<uint8_t>& HostImage()
{
    static const std::vector<uint8_t> image = datafile::WriteDataFile(SavedGameHost_Game());
    return image;
}

bool StartHost()
{
    if (!FuzzHost_LoadGame(HostImage())) return false;
    SavedGameHost_Start();
    return true;
}

void StopHost()
{
    GameLoad_ClearQueue();
    // A loaded layer with a script made the layer scripts' instance, which the room end drops.
    LayerScriptInstance_Drop();
    CurrentRoom = nullptr;
    CurrentRoomIndex = 0;
    CarriedInstances.clear();
    Room_FreeAll();
    Background_FreeAll();
    InstanceIdMap_Clear();
    CameraManager.DestroyAll();
    VirtualKeys_Free();
    FuzzHost_ForgetGame();
}

bool Load(std::span<const uint8_t> bytes)
{
    const int32_t index = Buffer_Create(int32_t(bytes.size()), BufferKind_Fixed, 1);
    if (!bytes.empty()) std::memcpy(Buffer_Get(index)->data, bytes.data(), bytes.size());
    Buffer_Get(index)->usedSize = int32_t(bytes.size());
    const bool loaded = LoadGameFromBuffer(index) && GameLoad_Read();
    Buffer_Free(index);
    return loaded;
}

std::vector<uint8_t> Save()
{
    const int32_t index = Buffer_Create(1024, BufferKind_Grow, 1);
    SaveGameToBuffer(index);
    const IBuffer* buffer = Buffer_Get(index);
    std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->cursor);
    Buffer_Free(index);
    return bytes;
}

// The host is loaded and started once and kept while inputs come to this target: a save is read
// against the loaded game, so an input costs the read, not a whole game's load. Each input puts
// the host back: a refusal changes nothing, and after a load the host's own save is loaded again.
struct KeptHost {
    std::string fingerprint;
    std::vector<uint8_t> save;
    int32_t defaultCamera = -1;
};

std::optional<KeptHost> Kept;

KeptHost* KeepHost()
{
    if (Kept) return &*Kept;
    if (!StartHost()) {
        FuzzHost_ForgetGame();
        return nullptr;
    }
    Kept = KeptHost{SavedGameHost_Fingerprint(), Save(), CameraManager.defaultCameraId};
    return &*Kept;
}

}  // namespace

void FuzzRead_SavedGame(std::span<const uint8_t> bytes)
{
    if (bytes.size() > size_t(kBufferMaxSize)) return;
    const KeptHost* host = KeepHost();
    if (host == nullptr) return;
    if (!Load(bytes)) {
        if (SavedGameHost_Fingerprint() != host->fingerprint) std::abort();
    } else {
        if (!Load(Save())) std::abort();
        if (!Load(host->save)) std::abort();
        // Which camera is the default one is not saved: a save without the host's default camera
        // leaves none, and the host's own save does not bring the choice back.
        CameraManager.defaultCameraId = host->defaultCamera;
        if (SavedGameHost_Fingerprint() != host->fingerprint) std::abort();
    }
    // Refused and replaced instances are unrooted; collected after each input, the heap stays the
    // size of one input (garbage left to pile up made every later input slower).
    FuzzHost_CollectAll();
}

void FuzzKept_SavedGame()
{
    if (!Kept) return;
    Kept.reset();
    StopHost();
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzSeeds_SavedGames()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    FuzzKept_SavedGame();
    if (!StartHost()) return seeds;
    seeds.emplace_back("every_element_kind", Save());
    CInstance* second = Instance_FindById(100003);
    second->CreateMemberMap();
    RValue text{};
    RValueInitString(&text, "a string member");
    RValueAssign(second->GetOrAddMember(5), &text);
    RValueFree(&text);
    seeds.emplace_back("string_member", Save());
    CurrentRoom->RemoveInstance(Instance_FindById(100004), true);
    for (RoomLayer* layer = CurrentRoom->layers.first; layer != nullptr;) {
        RoomLayer* next = layer->next;
        LayerDestroy(CurrentRoom, layer->id);
        layer = next;
    }
    seeds.emplace_back("fewer_instances_no_layers", Save());
    StopHost();
    if (!StartHost()) return seeds;
    // Room 1 current and room 0 kept beside it, as a persistent room is kept.
    SavedGameHost_Enter(1);
    seeds.emplace_back("second_room_current", Save());
    StopHost();
    return seeds;
}
