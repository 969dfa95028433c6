// The rollback_state target: the first byte chooses how the rest is read in a running builder-made
// game whose room holds managed instances with arrays, shared structs, a method, a curve and
// references: loaded as a state received from elsewhere (no instance-id list) and saved again,
// printed and compared with a state the host saved, or read as player preferences. The target's
// own oracle: a load that answers true saves a state that loads and saves again to the same bytes.
#include "fuzz/entries/reader_entries.h"

#include "datafile/writer.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_function_table.h"
#include "core/objects/struct_value.h"
#include "core/runtime/random.h"
#include "core/values/value_copy.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "sequences/curves/anim_curve.h"
#include "shell/frame/room_change.h"
#include "shell/rollback/rollback_blob.h"
#include "shell/rollback/rollback_session.h"

#include <cstdlib>
#include <optional>

namespace {

constexpr size_t kLargestInput = 1 << 16;
constexpr int32_t kFirstManaged = 100002;

datafile::Game HostGame()
{
    datafile::Game game = datafile::MinimalGame();
    game.objects.push_back(datafile::Object{.name = "obj_managed", .managed = true});
    datafile::Room& room = *game.rooms[0];
    std::vector<int32_t> ids = {100001};
    for (int32_t i = 0; i < 3; ++i) {
        room.instances.push_back(datafile::RoomInstance{.x = 10 * i, .y = 5, .object = 1, .id = kFirstManaged + i});
        ids.push_back(kFirstManaged + i);
    }
    room.layers[0].content = datafile::LayerInstances{ids};
    game.header.lastInstanceId = ids.back();
    return game;
}

const std::vector<uint8_t>& HostImage()
{
    static const std::vector<uint8_t> image = datafile::WriteDataFile(HostGame());
    return image;
}

void SetMember(CInstance* instance, const char* name, const RValue& value) { RValueSet(instance->MemberByName(name), &value); }

// A curve of one bezier channel through two points.
CAnimCurve* Curve()
{
    auto* curve = new CAnimCurve;
    SequenceText_Set(curve->name, "wave");
    auto* channel = new CAnimCurveChannel;
    SequenceText_Set(channel->name, "x");
    channel->curveType = AnimCurve_Bezier;
    CCurvePoint* points[2] = {new CCurvePoint, new CCurvePoint};
    points[1]->posx = 1;
    points[1]->value = 1;
    channel->SetPoints(points, 2);
    curve->SetChannels(&channel, 1);
    return curve;
}

// Every value kind the state writes, a struct two instances share, a method bound to it, a curve
// and references between the instances.
void FillHost()
{
    CInstance* first = Instance_FindById(kFirstManaged);
    CInstance* second = Instance_FindById(kFirstManaged + 1);
    RValue shared{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Struct_Create(&shared);
    Struct_AddReal(&shared, "count", 3);
    Struct_AddText(&shared, "name", "box");
    SetMember(first, "box", shared);
    SetMember(second, "box", shared);
    RValue arguments[2] = {shared, RValue_Real(Builtin_FindIndex("string_length"))};
    RValue method{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Builtin_Call(BuiltinFunctions.entries[Builtin_FindIndex("method")], method, nullptr, nullptr, 2, arguments);
    SetMember(first, "measure", method);
    RValueFree(&method);
    RValueFree(&shared);
    SetMember(second, "curve", RValue{.object = Curve(), .flags = 0, .kind = ValueKind_Object});
    RValue list;
    CreateArray(&list, 3, 1.0, 2.0, 3.0);
    SetMember(first, "list", list);
    RValueFree(&list);
    RValue empty;
    CreateArray(&empty, 0);
    SetMember(second, "empty", empty);
    RValueFree(&empty);
    SetMember(first, "friend", RValue_InstanceRef(second->id));
    SetMember(first, "outsider", RValue_InstanceRef(100001));
    SetMember(second, "big", RValue{.i64 = int64_t(1) << 40, .flags = 0, .kind = ValueKind_Int64});
    SetMember(second, "small", RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Int32});
    SetMember(second, "flag", RValue{.real = 1, .flags = 0, .kind = ValueKind_Bool});
    SetMember(second, "nothing", RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Null});
    SetMember(second, "self", RValue{.object = second, .flags = 0, .kind = ValueKind_Object});
}

// The room of the loaded host game entered afresh: its instances come back with the same ids.
void EnterRoom(bool filled)
{
    FuzzHost_EnterFirstRoom();
    if (filled) FillHost();
}

// Frees the entered room with every instance an input made or left in it, and what the instances
// held.
void LeaveRoom()
{
    Room_SetRuntime(0, nullptr);
    CurrentRoom = nullptr;
    PendingManagedDestroyCount = 0;
    InstanceIdMap_Clear();
    FuzzHost_CollectAll();
}

bool StartHost(bool filled)
{
    if (!FuzzHost_LoadGame(HostImage())) return false;
    EnterRoom(filled);
    return true;
}

void StopHost()
{
    LeaveRoom();
    CurrentRoomIndex = 0;
    Room_FreeAll();
    FuzzHost_ForgetGame();
}

struct Saved {
    std::vector<uint8_t> state;
    std::vector<int32_t> ids;
};

Saved Save()
{
    Saved saved;
    RollbackBlob_Save(saved.state, saved.ids, 3, {});
    return saved;
}

bool Load(std::span<const uint8_t> bytes, const std::vector<int32_t>* ids)
{
    std::vector<uint8_t> inputs;
    // No room change here: a state of another room is refused, as is one of a room the game lacks.
    return RollbackBlob_Load(bytes.data(), int32_t(bytes.size()), ids, inputs,
                             [](const RollbackBlobHeader& header) { return header.room == CurrentRoomIndex; });
}

// The game is loaded once and kept while inputs come to this target, since loading it costs far
// more than reading a state. Each input gets the room entered afresh and filled, and the random
// state the host started with, so an input reads the same way whatever came before it.
struct KeptHost {
    RandomSnapshot random{};
};

std::optional<KeptHost> Kept;

KeptHost* KeepHost()
{
    if (Kept) return &*Kept;
    if (!FuzzHost_LoadGame(HostImage())) {
        FuzzHost_ForgetGame();
        return nullptr;
    }
    Kept.emplace();
    Random_SaveState(&Kept->random);
    return &*Kept;
}

}  // namespace

void FuzzRead_RollbackState(std::span<const uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > kLargestInput) return;
    const KeptHost* host = KeepHost();
    if (host == nullptr) return;
    Random_RestoreState(&host->random);
    EnterRoom(true);
    const std::span<const uint8_t> rest = bytes.subspan(1);
    switch (bytes[0] % 3) {
    case 0:
        if (Load(rest, nullptr)) {
            const Saved first = Save();
            if (!Load(first.state, &first.ids)) std::abort();
            if (Save().state != first.state) std::abort();
        }
        break;
    case 1: {
        const Saved host = Save();
        Rollback_LogGameState(rest.data(), int32_t(rest.size()));
        Rollback_DiffGameStates(host.state.data(), int32_t(host.state.size()), rest.data(), int32_t(rest.size()));
        break;
    }
    default: {
        RValue value;
        RollbackValue_Decode(rest.data(), int32_t(rest.size()), &value);
        RValueFree(&value);
        break;
    }
    }
    LeaveRoom();
}

void FuzzKept_RollbackState()
{
    if (!Kept) return;
    Kept.reset();
    CurrentRoomIndex = 0;
    Room_FreeAll();
    FuzzHost_ForgetGame();
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzSeeds_RollbackStates()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    auto add = [&](const char* name, uint8_t mode, const std::vector<uint8_t>& state) {
        std::vector<uint8_t> seed{mode};
        seed.insert(seed.end(), state.begin(), state.end());
        seeds.emplace_back(name, seed);
    };
    FuzzKept_RollbackState();
    if (!StartHost(false)) return seeds;
    add("plain_instances", 0, Save().state);
    FillHost();
    const Saved filled = Save();
    add("every_value_kind", 0, filled.state);
    add("reports", 1, filled.state);
    RValue prefs{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Struct_Create(&prefs);
    Struct_AddText(&prefs, "colour", "red");
    add("preferences", 2, RollbackValue_Encode(&prefs));
    RValueFree(&prefs);
    for (CInstance* instance : std::vector<CInstance*>{Instance_FindById(kFirstManaged), Instance_FindById(kFirstManaged + 1),
                                                       Instance_FindById(kFirstManaged + 2)})
        CurrentRoom->RemoveInstance(instance, true);
    add("empty_room", 0, Save().state);
    StopHost();
    return seeds;
}
