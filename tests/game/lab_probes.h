// Probes for the laboratory's machines: a probe made of steps run one after another, and what
// the steps do to the lab (find an instance, put the player at a control, press E) and read from
// it (the tape, the lamps). Everything is found from the game's state, not from the layout.
#pragma once

#include "game/game_run.h"
#include "game/probe_values.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_function_table.h"
#include "script/code/compiled_calls.h"
#include "core/objects/global_object.h"
#include "script/instances/instance.h"
#include "script/variables/variable_targets.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"
#include "shell/input/input_recording.h"
#include "shell/input/win_input.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_kinds.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One step of a probe: called once a frame until it answers true; the next step starts on the
// next frame.
using ProbeStep = std::function<bool(std::ostream& lines)>;

// The run ends after the last step.
inline GameProbe StepsProbe(std::vector<ProbeStep> steps)
{
    auto list = std::make_shared<std::vector<ProbeStep>>(std::move(steps));
    auto at = std::make_shared<size_t>(0);
    return [list, at](int32_t, std::ostream& lines) {
        if ((*list)[*at](lines)) ++*at;
        return *at < list->size();
    };
}

// A step that does `action` once.
inline ProbeStep Do(std::function<void(std::ostream&)> action)
{
    return [action](std::ostream& lines) {
        action(lines);
        return true;
    };
}

inline ProbeStep WaitFrames(int32_t frames)
{
    auto left = std::make_shared<int32_t>(frames);
    return [left](std::ostream&) { return --*left <= 0; };
}

// A step that waits until `done` holds, counting the frames it waited into `frames`.
inline ProbeStep WaitUntil(std::function<bool()> done, std::shared_ptr<int32_t> frames = nullptr)
{
    return [done, frames](std::ostream&) {
        if (frames) ++*frames;
        return done();
    };
}

// E goes down after this frame and up after the next, so the frame between sees it pressed.
inline std::vector<ProbeStep> PressE()
{
    return {Do([](std::ostream&) { WinInput_KeyDown(69, 0, false); }), Do([](std::ostream&) { WinInput_KeyUp(69, 0); })};
}

inline void Append(std::vector<ProbeStep>& to, std::vector<ProbeStep> steps)
{
    for (ProbeStep& step : steps) to.push_back(std::move(step));
}

// The first active instance of `object` whose `record` holds `number`, or the first of the object
// without a record; null when there is none.
inline CInstance* FindInstance(int32_t object, const LinkRecord* record = nullptr, double number = 0)
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) {
        if (instance->objectIndex != object) continue;
        if (record == nullptr) return instance;
        const RValue* value = MemberOf(instance, record->id);
        if (value && RValueToReal(value) == number) return instance;
    }
    return nullptr;
}

// The first active instance whose `record` holds the text.
inline CInstance* FindWithText(const LinkRecord& record, const char* text)
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) {
        const RValue* value = MemberOf(instance, record.id);
        if (value && ValueText(value) == text) return instance;
    }
    return nullptr;
}

// The reset button of this type ("state" or "tape").
inline CInstance* FindReset(const char* type) { return FindWithText(var_reset_type, type); }

inline void Put(int32_t target, const LinkRecord& record, RValue value, int32_t index = ArrayIndex_None)
{
    Variable_WriteOnTarget(target, record.id, index, &value);
}

// A builtin called by name from the probe, with the global object as self.
inline void CallBuiltinByName(const char* name, std::vector<RValue> arguments)
{
    std::vector<RValue*> pointers;
    for (RValue& argument : arguments) pointers.push_back(&argument);
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &result, static_cast<int32_t>(pointers.size()), Builtin_FindIndex(name),
                       pointers.data());
    RValueFree(&result);
}

// While the laboratory's opening runs (its dialogue steps 1 to 7), brings the lab to its state
// after the opening, as a player who paged through it finds it: the script at its last step, the
// box closed, the player's input back and the frozen object active again, fog and darkness on, and
// the reactor's hologram and the lab lights gone. Answers whether it did.
inline bool BringTheLabIntoPlay()
{
    if (CurrentRoom == nullptr || CurrentRoomIndex != Room_FindByName("rm_lab")) return false;
    CInstance* cutscene = FindInstance(ObjectIndex_Cutscene1);
    if (cutscene == nullptr) return false;
    const RValue* step = MemberOf(cutscene, var_dialog_seq.id);
    if (step == nullptr || RValueToReal(step) == 0 || RValueToReal(step) == 8) return false;
    Put(ObjectIndex_Cutscene1, var_dialog_seq, RValue_Real(8));
    Put(ObjectIndex_DialogSystem, var_is_visible, Bool(false));
    Put(ObjectIndex_Player, var_input_disabled, Bool(false));
    CallBuiltinByName("instance_activate_object", {RValue_Real(ObjectIndex_FrozenByDialogue)});
    Put(ObjectIndex_Shroud, var_fog_on, Bool(true));
    Put(ObjectIndex_EmergencyLight, var_draw_dark, Bool(true));
    CallBuiltinByName("instance_destroy", {RValue_Real(ObjectIndex_ReactorHologram)});
    CallBuiltinByName("instance_destroy", {RValue_Real(ObjectIndex_LabLights)});
    return true;
}

// The lab entered and in play, brought there now if its opening runs.
inline bool LabInPlay()
{
    BringTheLabIntoPlay();
    if (CurrentRoom == nullptr || CurrentRoomIndex != Room_FindByName("rm_lab")) return false;
    CInstance* cutscene = FindInstance(ObjectIndex_Cutscene1);
    const RValue* step = cutscene ? MemberOf(cutscene, var_dialog_seq.id) : nullptr;
    return step && RValueToReal(step) == 8;
}

// Runs `probe` in the laboratory in play: the game is moved from the title into the lab, the
// lab brought into play, and the probe's frames counted from the first frame after that. Whenever
// the probe enters the lab again, the lab is brought into play before the probe sees the frame.
// The frames that takes, always: the jump, the lab's first frame, and the frame it is brought into
// play.
inline constexpr int32_t LabEntryFrames = 3;

inline GameProbe InTheLab(GameProbe probe)
{
    return [probe = std::move(probe)](int32_t frame, std::ostream& lines) {
        if (frame == 1) PendingRoomCode = Room_FindByName("rm_lab");
        if (frame == LabEntryFrames) {
            EXPECT_TRUE(BringTheLabIntoPlay()) << "the lab's opening is not running at frame " << LabEntryFrames;
        }
        if (frame <= LabEntryFrames) return true;
        BringTheLabIntoPlay();
        return probe(frame - LabEntryFrames, lines);
    };
}

// A playback file, when set, is led by LabEntryFrames frames without input, so that its frames
// count as the probe's do.
inline std::map<std::string, std::string> GameRun::RunGameInTheLab(GameProbe probe)
{
    if (!playback.empty()) {
        const std::filesystem::path led = folder / "in_the_lab.playback";
        std::FILE* out = std::fopen(led.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        if (out != nullptr) {
            for (int32_t frame = 0; frame < LabEntryFrames; ++frame) EXPECT_TRUE(InputFrame_Write(out, InputState{}));
            std::ifstream in(playback, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        playback = led;
    }
    return RunGame(InTheLab(std::move(probe)));
}

// The steps that enter the laboratory, bring it into play and let its instances settle.
inline std::vector<ProbeStep> EnterTheLab()
{
    return {Do([](std::ostream&) { PendingRoomCode = Room_FindByName("rm_lab"); }), WaitFrames(1), WaitUntil(LabInPlay), WaitFrames(2)};
}

// Plays through the opening as a player does, through the window layer's keys (so a recording
// keeps them): Space goes down on one frame and up on the next, which skips the title and the
// three intro rooms and completes and closes every page of the lab's opening. Answers true, with
// Space up, once the lab is in play.
inline bool SpaceThroughTheOpening()
{
    static bool down = false;
    CInstance* cutscene = CurrentRoomIndex == Room_FindByName("rm_lab") ? FindInstance(ObjectIndex_Cutscene1) : nullptr;
    const RValue* step = cutscene ? MemberOf(cutscene, var_dialog_seq.id) : nullptr;
    CInstance* box = FindInstance(ObjectIndex_DialogSystem);
    const RValue* visible = box ? MemberOf(box, var_is_visible.id) : nullptr;
    if (step && RValueToReal(step) == 8 && visible && !RValueToBool(visible)) {
        if (down) WinInput_KeyUp(32, 0);
        down = false;
        return true;
    }
    if (down) {
        WinInput_KeyUp(32, 0);
    } else {
        WinInput_KeyDown(32, 0, false);
    }
    down = !down;
    return false;
}

// Objects of the lab the game's code does not name by index.
inline constexpr int32_t GunObject = 16;
inline constexpr int32_t NotSwitchObject = 15;
inline constexpr int32_t ButtonLeftObject = 24;
inline constexpr int32_t ButtonRightObject = 1;

// The key that pauses and resumes the game (P).
inline constexpr int32_t PauseKey = 80;

// The instances of `object` in the room.
inline int32_t InstanceCount(int32_t object)
{
    int32_t count = 0;
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) count += instance->objectIndex == object;
    return count;
}

// The grids alive now, counted by handle: what a room change or a restart must leave as it found.
inline int32_t LiveGrids()
{
    int32_t count = 0;
    for (int32_t handle = 0; handle < DsHandleTables[DsKind_Grid].used; ++handle) count += DsTable_Find(DsKind_Grid, handle) != nullptr;
    return count;
}

// x and y of an instance (or of every instance of an object) through their setters.
inline void MoveTo(int32_t target, double x, double y)
{
    RValue at = RValue_Real(x);
    Variable_SetOnTarget(target, var_x.id, ArrayIndex_None, &at);
    at = RValue_Real(y);
    Variable_SetOnTarget(target, var_y.id, ArrayIndex_None, &at);
}

// Where view 0's camera stands in the room: the window shows room pixel (x, y) at (x, y) minus it.
inline std::pair<double, double> CameraPosition()
{
    RValue camera{};
    Variable_GetBuiltinDirect(FindInstance(ObjectIndex_Player), var_view_camera.id, 0, &camera);
    RValue* arguments[] = {&camera};
    double position[2];
    for (int32_t axis = 0; axis < 2; ++axis) {
        RValue result{};
        CallBuiltinByIndex(GlobalObject, GlobalObject, &result, 1, Builtin_FindIndex(axis == 0 ? "camera_get_view_x" : "camera_get_view_y"),
                           arguments);
        position[axis] = RValueToReal(&result);
    }
    return {position[0], position[1]};
}

inline double CentreX(CInstance* instance) { return (instance->boundingBox[0] + instance->boundingBox[2]) / 2; }
inline double CentreY(CInstance* instance) { return (instance->boundingBox[1] + instance->boundingBox[3]) / 2; }

// Moves the player so that the centre of its box lies on the centre of the control's box.
inline void StandAt(CInstance* control)
{
    CInstance* player = FindInstance(ObjectIndex_Player);
    control->ComputeBoundingBox(false);
    player->ComputeBoundingBox(false);
    MoveTo(ObjectIndex_Player, player->x + CentreX(control) - CentreX(player), player->y + CentreY(control) - CentreY(player));
}

// Far from every control: where the player starts.
inline void StandClear() { MoveTo(ObjectIndex_Player, 240, 440); }

// The 24 cells of the tape as '0' and '1'.
inline std::string TapeText()
{
    RValue cells{};
    ObjVar(ObjectIndex_ProgramTape, var_tape_values, &cells);
    std::string text;
    for (int32_t i = 0; i < 24; ++i) {
        const RValue* cell = Array_ElementAddress(&cells, i);
        text += cell && RValueToReal(cell) != 0 ? '1' : '0';
    }
    RValueFree(&cells);
    return text;
}

// Cells written from the head (cell 9) on, the rest 0.
inline void WriteTapeFromHead(const std::string& cells)
{
    for (int32_t i = 0; i < 24; ++i) Put(ObjectIndex_ProgramTape, var_tape_values, RValue_Real(0), i);
    for (size_t i = 0; i < cells.size(); ++i) {
        Put(ObjectIndex_ProgramTape, var_tape_values, RValue_Real(cells[i] == '1'), static_cast<int32_t>((9 + i) % 24));
    }
}

inline bool TapeAtRest() { return ObjectNumber(ObjectIndex_ProgramTape, var_move_tape_dir) == 0; }

// The lamps' instance ids in panel order, L1 to L8.
inline constexpr int32_t LampIds[] = {100013, 100015, 100019, 100017, 100016, 100014, 100018, 100020};

// The lamps in panel order, 'g' for green and 'r' for red.
inline std::string LampsText()
{
    std::string text;
    for (int32_t id : LampIds) {
        RValue state{};
        ObjVar(id, var_state, &state);
        text += ValueText(&state) == "green" ? 'g' : 'r';
        RValueFree(&state);
    }
    return text;
}
