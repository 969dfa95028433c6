// Saved games in the real game: the laboratory saved, then changed (the player moved, a maze wall
// destroyed, an instance made, a tilemap cell and a global set), then loaded, is the laboratory as
// it was saved, and it plays on without a script error. ds containers, surfaces and sounds are
// not in the format, so the fingerprint names a grid by its handle only.
#include "game/game_run.h"
#include "game/probe_values.h"

#include "core/builtins/builtin_function_table.h"
#include "core/objects/global_object.h"
#include "core/objects/variable_names.h"
#include "core/runtime/runner_state.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/views/camera_manager.h"
#include "game/objects/object_indices.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "rooms/rooms/saved_game.h"
#include "script/code/compiled_calls.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/frame/room_change.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

// Saving at 30, changing at 32 and loading at 40 leaves eight frames of play on the changed lab,
// and 30 more after the load in which a script error can show.
constexpr int32_t kSaveFrame = 30;
constexpr int32_t kLoadFrame = 40;
constexpr int32_t kLastFrame = 70;

// Runs a builtin with one string argument and drops its answer. The string value belongs to this
// function, so it is freed only after the call has read it.
void CallWithName(const char* builtin, const char* name)
{
    RValue argument{};
    RValueInitString(&argument, name);
    RValue* arguments[] = {&argument};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &result, 1, Builtin_FindIndex(builtin), arguments);
    RValueFree(&argument);
}

// Looks at active instances only, in the room's depth order; a deactivated one is not found. The
// callers here read through the answer at once, so the object must have an active instance in the
// room.
CInstance* FirstOf(int32_t object)
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext)
        if (instance->objectIndex == object) return instance;
    return nullptr;
}

LayerTilemapElement* FirstTilemap()
{
    for (RoomLayer* layer = CurrentRoom->layers.first; layer; layer = layer->next)
        for (LayerElement* element = layer->elements.first; element; element = element->next)
            if (element->kind == LayerElement_Tilemap) return static_cast<LayerTilemapElement*>(element);
    return nullptr;
}

// Every instance with its object, place, depth, image, alarms and own variables; the globals; the
// layers with their element counts and tilemap cells; view 0's camera. One line, '|' between parts.
std::string LabFingerprint()
{
    std::ostringstream out;
    out << "room " << CurrentRoomIndex;
    for (const CRoomInstanceList* list : {&CurrentRoom->activeInstances, &CurrentRoom->deactivatedInstances}) {
        for (CInstance* i = list->first; i; i = i->depthNext) {
            // The last field is 1 when looking up the id leads back to this very instance, so a
            // load that rebuilt the list but left the id table pointing elsewhere shows as 0.
            // Places print with the stream's six significant digits, so 123.4567 reads 123.457 and
            // finer differences go unseen.
            out << "|" << i->id << " " << i->objectIndex << " " << i->x << "," << i->y << " " << i->depth << " "
                << i->imageIndex << " " << (Instance_FindById(i->id) == i);
            for (int32_t alarm : i->alarms) out << " " << alarm;
            i->ForEachOwnMember([&](int32_t id, const RValue* value) { out << " " << id << "=" << ValueText(value); });
        }
    }
    for (int32_t id = 0; id < VarName_GlobalCount(); ++id) out << "|g" << id << "=" << ValueText(MemberOf(GlobalObject, id));
    for (RoomLayer* layer = CurrentRoom->layers.first; layer; layer = layer->next) {
        out << "|layer " << layer->id << " " << layer->elements.count;
        for (LayerElement* e = layer->elements.first; e; e = e->next) {
            if (e->kind != LayerElement_Tilemap) continue;
            const auto* map = static_cast<LayerTilemapElement*>(e);
            // Widened before the multiplication so that a large map's cell count can't overflow 32
            // bits.
            for (int64_t c = 0; c < int64_t(map->width) * map->height; ++c) out << " " << map->cells[c];
        }
    }
    const int32_t camera = CurrentRoom->views[0]->cameraId;
    out << "|camera " << camera;
    if (const CCamera* c = CameraManager.GetCamera(camera)) out << " " << c->viewX << "," << c->viewY;
    return out.str();
}

// Touches instances, a tilemap and a global, so a load that leaves out one of these kinds of state
// ends with a fingerprint that differs from the saved one.
void ChangeTheLab()
{
    FirstOf(ObjectIndex_Player)->x += 40;
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CInstance* wall = FirstOf(ObjectIndex_MazeWall);
    // Without arguments instance_destroy acts on the calling instance, so the wall itself is
    // passed as self.
    CallBuiltinByIndex(wall, wall, &result, 0, Builtin_FindIndex("instance_destroy"), nullptr);
    CurrentRoom->CreateInstance(100, 100, ObjectIndex_FrozenByDialogue);
    // Flipping the lowest bit changes the cell whatever it holds: 6 becomes 7 and 7 becomes 6.
    if (LayerTilemapElement* map = FirstTilemap()) map->cells[0] ^= 1;
    if (VarName_GlobalCount() > 0) {
        RValue changed = RValue_Real(-12345);
        RValueAssign(GlobalObject->GetOrAddMember(0), &changed);
    }
}

// Both tests share one timeline and one set of checks, and differ only in the pair of calls they
// hand in.
class SavedGameRun : public GameRun {
protected:
    // Saves with `save` at kSaveFrame, changes the lab, loads with `load` at kLoadFrame and runs
    // the queued load at once, as the tick's first step does; then plays on.
    std::map<std::string, std::string> SaveChangeLoad(std::function<void()> save, std::function<void()> load)
    {
        return RunGame([&](int32_t frame, std::ostream& lines) {
            if (frame == 1) PendingRoomCode = Room_FindByName("rm_lab");
            if (frame == kSaveFrame) {
                save();
                lines << "saved=" << LabFingerprint() << "\n";
                // The wall's id has to be noted before ChangeTheLab runs, since the first maze
                // wall found after that is another one.
                lines << "wall=" << FirstOf(ObjectIndex_MazeWall)->id << "\n";
            }
            if (frame == kSaveFrame + 2) ChangeTheLab();
            if (frame == kLoadFrame) {
                lines << "changed=" << LabFingerprint() << "\n";
                load();
                // The load call only queues. Reading it here, between the two fingerprints, lets
                // the second one be taken before any step moves the loaded lab.
                lines << "loaded_now=" << GameLoad_Read() << "\n";
                lines << "loaded=" << LabFingerprint() << "\n";
            }
            if (frame == kLastFrame) lines << "room_after=" << CurrentRoomIndex << "\n";
            return frame < kLastFrame;
        });
    }

    void ExpectTheLabAsSaved(const std::map<std::string, std::string>& values)
    {
        // The loaded line is written after the saved, wall, changed and loaded_now ones, so
        // finding it means the lookups of those below succeed.
        ASSERT_TRUE(values.contains("loaded")) << Output();
        // Without a visible change, a load that did nothing would pass the comparison.
        EXPECT_NE(values.at("changed"), values.at("saved"));
        EXPECT_EQ(values.at("loaded_now"), "1") << Output();
        const std::vector<std::string> saved = Parts(values.at("saved")), loaded = Parts(values.at("loaded"));
        EXPECT_EQ(loaded.size(), saved.size());
        // Compared part by part so that a failure names the one that differs; stopping at the
        // shorter list keeps the indexing in range when the counts differ.
        for (size_t i = 0; i < std::min(saved.size(), loaded.size()); ++i) EXPECT_EQ(loaded[i], saved[i]) << "part " << i;
        // An instance's part begins with its id, so the bar before and the space after keep id 10
        // from matching 100 or a number inside another part.
        EXPECT_TRUE(Mentions(values.at("loaded"), "|" + values.at("wall") + " ")) << "the destroyed wall is back";
        EXPECT_EQ(values.at("room_after"), "4");
        EXPECT_FALSE(Mentions(Output(), "ERROR")) << Output();
    }

    static std::vector<std::string> Parts(const std::string& fingerprint)
    {
        std::vector<std::string> parts;
        std::stringstream text(fingerprint);
        for (std::string part; std::getline(text, part, '|');) parts.push_back(part);
        return parts;
    }

    static bool Mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(SavedGameRun, TheLabLoadedFromAFileIsTheLabAsSavedAndPlaysOn)
{
    const auto values = SaveChangeLoad([] { CallWithName("game_save", "lab.sav"); },
                                       [] { CallWithName("game_load", "lab.sav"); });
    ExpectTheLabAsSaved(values);
}

TEST_F(SavedGameRun, TheLabLoadedFromABufferIsTheLabAsSavedAndPlaysOn)
{
    // Static so that both lambdas reach it without a capture; the handle made at the save is
    // needed again ten frames later at the load.
    static int32_t buffer = -1;
    const auto values = SaveChangeLoad(
        [] {
            RValue arguments[3] = {RValue_Real(1024), RValue_Real(1), RValue_Real(1)};
            RValue* pointers[] = {&arguments[0], &arguments[1], &arguments[2]};
            RValue made{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
            CallBuiltinByIndex(GlobalObject, GlobalObject, &made, 3, Builtin_FindIndex("buffer_create"), pointers);
            buffer = int32_t(made.real);
            RValue index = RValue_Real(buffer);
            RValue* argument[] = {&index};
            RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
            CallBuiltinByIndex(GlobalObject, GlobalObject, &result, 1, Builtin_FindIndex("game_save_buffer"), argument);
        },
        [] {
            RValue index = RValue_Real(buffer);
            RValue* argument[] = {&index};
            RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
            CallBuiltinByIndex(GlobalObject, GlobalObject, &result, 1, Builtin_FindIndex("game_load_buffer"), argument);
        });
    ExpectTheLabAsSaved(values);
}

}  // namespace
