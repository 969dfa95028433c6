/*
 * Shared steps for the laboratory's controls, run from their draw events, so input is tested while
 * drawing. A tape button tests reach, then the running program, then the key, and an accepted
 * press hands its direction to the tape through move_tape_dir, where 0 means at rest. One scratch
 * value serves call after call, so each result must be used before the next call overwrites it.
 */
#include "game/objects/controls.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

constexpr int32_t KeyE = 69;
constexpr int32_t ClickSound = 12;

}  // namespace

bool Control_InReach(KWObjectBase* self, KWObjectBase* other, RValue* scratch)
{
    const RValue one = RValue_Real(1);
    return Less(CallB(self, other, scratch, fn_distance_to_object, RValue_Real(ObjectIndex_Player)), &one);
}

bool Control_Pressed(KWObjectBase* self, KWObjectBase* other, RValue* scratch)
{
    // The key is tested before the sound call reuses scratch, so holding E clicks once.
    if (!RValueToBool(CallB(self, other, scratch, fn_keyboard_check_pressed, RValue_Real(KeyE)))) return false;
    CallB(self, other, scratch, fn_audio_play_sound, RValue_Real(ClickSound), RValue_Real(1), Bool(false));
    return true;
}

bool Control_ProgramRunning(RValue* scratch) { return RValueToBool(ObjVar(ObjectIndex_Run, var_running, scratch)); }

void Control_DrawBehind(KWObjectBase* self, int32_t object, RValue* scratch)
{
    // The sum is made in scratch, leaving the object's own depth alone; a depth of 5 gives self 6,
    // and larger depths draw first.
    RValueAddAssignInt(ObjVar(object, var_depth, scratch), 1);
    Variable_WriteBySlot(self, var_depth.id, ArrayIndex_None, scratch);
}

void Control_Show(KWObjectBase* self, KWObjectBase* other, int32_t sprite, RValue* scratch)
{
    RValue index = RValue_Real(sprite);
    Variable_WriteBySlot(self, var_sprite_index.id, ArrayIndex_None, &index);
    CallB(self, other, scratch, fn_draw_self);
}

void Control_DrawTapeButton(CompiledFrame& frame, KWObjectBase* self, KWObjectBase* other, const ControlLooks& looks,
                            int32_t direction)
{
    CompiledLocals<1> locals;
    RValue* a = locals[0];
    int32_t sprite = looks.idle;
    frame.SetLine(1);
    if (Control_InReach(self, other, a) && !Control_ProgramRunning(a)) {
        sprite = looks.active;
        frame.SetLine(3);
        if (Control_Pressed(self, other, a)) {
            frame.SetLine(5);
            const RValue zero = RValue_Real(0);
            // A press during a move has already clicked by now, but leaves the direction under way
            // unchanged.
            if (Equal(ObjVar(ObjectIndex_ProgramTape, var_move_tape_dir, a), &zero)) {
                RValue move = RValue_Real(direction);
                Variable_WriteOnTarget(ObjectIndex_ProgramTape, var_move_tape_dir.id, ArrayIndex_None, &move);
            }
        }
    } else if (Control_ProgramRunning(a)) {
        // Reached in or out of reach, so a running program decides the look at either distance.
        frame.SetLine(7);
        sprite = looks.running;
    }
    frame.SetLine(9);
    Control_Show(self, other, sprite, a);
}
