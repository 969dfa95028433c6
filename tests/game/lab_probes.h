// Probes for the laboratory's machines: a probe made of steps run one after another, and what
// the steps do to the lab (find an instance, put the player at a control, press E) and read from
// it (the tape, the lamps). Everything is found from the game's state, not from the layout.
#pragma once

#include "game/game_run.h"
#include "game/probe_values.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_function_table.h"
#include "core/code/compiled_calls.h"
#include "core/objects/global_object.h"
#include "core/instances/instance.h"
#include "core/variables/variable_targets.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"
#include "shell/input/win_input.h"

#include <functional>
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

// The steps that enter the laboratory and let its instances settle.
inline std::vector<ProbeStep> EnterTheLab()
{
    return {Do([](std::ostream&) { PendingRoomCode = Room_Find("rm_lab"); }), WaitFrames(3)};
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
