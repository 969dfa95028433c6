// A NOT switch below the light panel: a press inverts a fixed set of lamps, marked by instance
// id. Switch 1337 is the tape computer's write key instead: it flips the cell under the head.
// Switches only work while no program runs.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/objects/controls.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "shell/events/event_dispatch.h"

#include <vector>

namespace {

constexpr int32_t HeadCell = 9;
constexpr int32_t UsableSprite = 85;
constexpr int32_t LockedSprite = 33;
constexpr int32_t IdleSprite = 36;
constexpr int32_t WriteKey = 1337;

// The lamps each switch marks, by instance id, in the order it marks them.
struct SwitchRow {
    int32_t number;
    std::vector<int32_t> lights;
};
const SwitchRow switchTable[] = {
    {1, {100013, 100015, 100017}},         {2, {100015, 100019, 100016}}, {3, {100013, 100017, 100014}},
    {4, {100015, 100017, 100016, 100018}}, {5, {100019, 100016, 100020}}, {6, {100017, 100014, 100018}},
    {7, {100016, 100018, 100020}},
};

// obj_program_tape.tape_values[9] = value; obj_arrow.cur_value = value.
void WriteHead(double value, bool arrowFirst)
{
    RValue written = RValue_Real(value);
    if (arrowFirst) Variable_WriteOnTarget(ObjectIndex_Arrow, var_cur_value.id, ArrayIndex_None, &written);
    Variable_WriteOnTarget(ObjectIndex_ProgramTape, var_tape_values.id, HeadCell, &written);
    if (!arrowFirst) Variable_WriteOnTarget(ObjectIndex_Arrow, var_cur_value.id, ArrayIndex_None, &written);
}

void Act(CompiledFrame& frame, KWObjectBase* self, RValue* scratch)
{
    Var(self, var_switch_number, scratch);
    for (const SwitchRow& row : switchTable) {
        const RValue number = RValue_Real(row.number);
        if (!Equal(scratch, &number)) continue;
        frame.SetLine(6);
        RValue truth = Bool(true);
        for (int32_t light : row.lights) Variable_WriteOnTarget(light, var_do_invert.id, ArrayIndex_None, &truth);
        return;
    }
    const RValue writeKey = RValue_Real(WriteKey);
    if (!Equal(scratch, &writeKey)) return;
    frame.SetLine(8);
    const RValue zero = RValue_Real(0);
    if (Equal(ObjVar(ObjectIndex_ProgramTape, var_tape_values, scratch, HeadCell), &zero)) {
        frame.SetLine(9);
        WriteHead(1, false);
    } else {
        frame.SetLine(10);
        WriteHead(0, true);
    }
}

}  // namespace

// 1 event_inherited();
// 2 switch_number = 0;
RValue* vsl_Object_obj_not_switch_PreCreate_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_not_switch_PreCreate_0", self);
    frame.SetLine(1);
    Event_PerformInherited(self, other);
    frame.SetLine(2);
    SetVar(self, var_switch_number, RValue_Real(0));
    return result;
}

// 1 depth = obj_puzzle_1.depth + 1;
RValue* vsl_Object_obj_not_switch_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_not_switch_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    Control_DrawBehind(self, ObjectIndex_PanelFrame, locals[0]);
    return result;
}

// 1  if (distance_to_object(obj_tripp) < 1 && !obj_run.running) {
// 2      sprite_index = 85;
// 3      if (keyboard_check_pressed(ord("E"))) {
// 4          audio_play_sound(12, 1, false);
// 5          switch (switch_number) {
// 6              case 1: ... case 7: the lamps of the switch's row, by id: do_invert = true; break;
// 7              case 1337:
// 8                  if (obj_program_tape.tape_values[9] == 0) {
// 9                      obj_program_tape.tape_values[9] = 1; obj_arrow.cur_value = 1;
// 10                 } else { obj_arrow.cur_value = 0; obj_program_tape.tape_values[9] = 0; }
// 11                 break;
// 12         }
// 13     }
// 14 } else if (obj_run.running && switch_number == 1337) sprite_index = 33;
// 15 else sprite_index = 36;
// 16 draw_self();
RValue* vsl_Object_obj_not_switch_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_not_switch_Draw_0", self);
    CompiledLocals<1> locals;
    RValue* a = locals[0];
    int32_t sprite = IdleSprite;
    frame.SetLine(1);
    if (Control_InReach(self, other, a) && !Control_ProgramRunning(a)) {
        sprite = UsableSprite;
        frame.SetLine(3);
        if (Control_Pressed(self, other, a)) {
            frame.SetLine(5);
            Act(frame, self, a);
        }
    } else if (frame.SetLine(14), Control_ProgramRunning(a)) {
        const RValue writeKey = RValue_Real(WriteKey);
        if (Equal(Var(self, var_switch_number, a), &writeKey)) sprite = LockedSprite;
    }
    frame.SetLine(16);
    Control_Show(self, other, sprite, a);
    return result;
}
