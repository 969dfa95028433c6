// A door of the laboratory, gated by its puzzle: locked until the light panel shows eight green
// lamps ("puzzle1") or the robot holds the key chip with no program running ("puzzle2"); once
// unlocked it slides open when the player comes within 50 pixels and closes beyond 70. A lamp on
// its lintel shows red while locked, green after.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

#include <array>

namespace {

const RValue createClosed = ConstString("closed");
const RValue createNone = ConstString("none");
const RValue stepPuzzle1 = ConstString("puzzle1");
const RValue stepGreen = ConstString("green");
const RValue stepPuzzle2 = ConstString("puzzle2");
const RValue stepClosed = ConstString("closed");
const RValue stepOpening = ConstString("opening");
const RValue stepOpen = ConstString("open");
const RValue stepClosing = ConstString("closing");
const RValue endOpening = ConstString("opening");
const RValue endOpen = ConstString("open");
const RValue endClosing = ConstString("closing");
const RValue endClosed = ConstString("closed");

constexpr int32_t ClosedSprite = 69;
constexpr int32_t OpeningSprite = 59;
constexpr int32_t OpenSprite = 84;
constexpr int32_t UnlockSound = 6;
constexpr int32_t OpenSound = 7;
constexpr int32_t CloseSound = 28;
constexpr int32_t Red = 255;
constexpr int32_t Green = 32768;
constexpr int32_t Black = 0;
constexpr int32_t White = 16777215;

// The panel's lamps in the order the door tests them.
constexpr std::array<int32_t, 8> PanelLights = {100013, 100015, 100019, 100017, 100016, 100014, 100018, 100020};

void SetBuiltin(KWObjectBase* self, const LinkRecord& record, RValue value)
{
    Variable_WriteBySlot(self, record.id, ArrayIndex_None, &value);
}

void PlaySound(KWObjectBase* self, KWObjectBase* other, RValue* scratch, int32_t sound)
{
    CallB(self, other, scratch, fn_audio_play_sound, RValue_Real(sound), RValue_Real(1), Bool(false));
}

// distance_to_point(obj_tripp.x, obj_tripp.y)
RValue* DistanceToPlayer(KWObjectBase* self, KWObjectBase* other, RValue* result, RValue* x, RValue* y)
{
    ObjVar(ObjectIndex_Player, var_x, x);
    ObjVar(ObjectIndex_Player, var_y, y);
    return CallB(self, other, result, fn_distance_to_point, *x, *y);
}

// state = moving; image_index = 1; image_speed = 1; sprite_index = sprite; audio_play_sound(sound, 1, false);
void StartMoving(CompiledFrame& frame, int32_t firstLine, KWObjectBase* self, KWObjectBase* other, RValue* scratch,
                 const RValue& moving, int32_t sprite, int32_t sound)
{
    frame.SetLine(firstLine);
    SetVarValue(self, var_state, &moving);
    frame.SetLine(firstLine + 1);
    SetBuiltin(self, var_image_index, RValue_Real(1));
    frame.SetLine(firstLine + 2);
    SetBuiltin(self, var_image_speed, RValue_Real(1));
    frame.SetLine(firstLine + 3);
    SetBuiltin(self, var_sprite_index, RValue_Real(sprite));
    frame.SetLine(firstLine + 4);
    PlaySound(self, other, scratch, sound);
}

// The lamp's square at (x + 15, y + 1)-(x + 17, y + 3), filled or as an outline.
void DrawLamp(KWObjectBase* self, KWObjectBase* other, RValue* scratch, const RValue* x, const RValue* y, bool outline)
{
    RValue left = *x, top = *y, right = *x, bottom = *y;
    RValueAddAssignInt(&left, 15);
    RValueAddAssignInt(&top, 1);
    RValueAddAssignInt(&right, 17);
    RValueAddAssignInt(&bottom, 3);
    CallB(self, other, scratch, fn_draw_rectangle, left, top, right, bottom, Bool(outline));
}

}  // namespace

// 1 locked = true;
// 2 state = "closed";
// 3 sprite_index = 69;
// 4 image_speed = 0;
// 5 image_index = -1;
// 6 depth = obj_tripp.depth + 1;
// 7 associated_puzzle = "none";
RValue* vsl_Object_obj_door_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_door_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    SetVar(self, var_locked, Bool(true));
    frame.SetLine(2);
    SetVarValue(self, var_state, &createClosed);
    frame.SetLine(3);
    SetBuiltin(self, var_sprite_index, RValue_Real(ClosedSprite));
    frame.SetLine(4);
    SetBuiltin(self, var_image_speed, RValue_Real(0));
    frame.SetLine(5);
    SetBuiltin(self, var_image_index, RValue_Real(-1));
    frame.SetLine(6);
    RValueAddAssignInt(ObjVar(ObjectIndex_Player, var_depth, locals[0]), 1);
    Variable_WriteBySlot(self, var_depth.id, ArrayIndex_None, locals[0]);
    frame.SetLine(7);
    SetVarValue(self, var_associated_puzzle, &createNone);
    return result;
}

// 1  if (locked && associated_puzzle == "puzzle1") {
// 2      if (100013.state == "green" && 100015.state == "green" && 100019.state == "green" && 100017.state == "green"
// 3          && 100016.state == "green" && 100014.state == "green" && 100018.state == "green" && 100020.state == "green") {
// 4          locked = false;
// 5          audio_play_sound(6, 1, false);
// 6      }
// 7  }
// 8  if (locked && associated_puzzle == "puzzle2" && obj_robot.has_key && !obj_run.running) {
// 9      locked = false;
// 10     audio_play_sound(6, 1, false);
// 11 }
// 12 switch (state) {
// 13     case "closed":
// 14         if (distance_to_point(obj_tripp.x, obj_tripp.y) < 50 && !locked) {
// 15             state = "opening";
// 16             image_index = 1;
// 17             image_speed = 1;
// 18             sprite_index = 59;
// 19             audio_play_sound(7, 1, false);
// 20         }
// 21         break;
// 22     case "open":
// 23         if (distance_to_point(obj_tripp.x, obj_tripp.y) > 70 && !locked) {
// 24             state = "closing";
// 25             image_index = 1;
// 26             image_speed = 1;
// 27             sprite_index = 69;
// 28             audio_play_sound(28, 1, false);
// 29         }
// 30         break;
// 31 }
RValue* vsl_Object_obj_door_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_door_Step_0", self);
    CompiledLocals<4> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    frame.SetLine(1);
    if (RValueToBool(Var(self, var_locked, a)) && Equal(Var(self, var_associated_puzzle, b), &stepPuzzle1)) {
        frame.SetLine(2);
        bool allGreen = true;
        for (int32_t light : PanelLights) {
            ObjVar(light, var_state, a);
            if (!Equal(a, &stepGreen)) {
                allGreen = false;
                break;
            }
        }
        if (allGreen) {
            frame.SetLine(4);
            SetVar(self, var_locked, Bool(false));
            frame.SetLine(5);
            PlaySound(self, other, a, UnlockSound);
        }
    }
    frame.SetLine(8);
    if (RValueToBool(Var(self, var_locked, a)) && Equal(Var(self, var_associated_puzzle, b), &stepPuzzle2) &&
        RValueToBool(ObjVar(ObjectIndex_Robot, var_has_key, a)) && !RValueToBool(ObjVar(ObjectIndex_Run, var_running, a))) {
        frame.SetLine(9);
        SetVar(self, var_locked, Bool(false));
        frame.SetLine(10);
        PlaySound(self, other, a, UnlockSound);
    }
    frame.SetLine(12);
    Var(self, var_state, b);
    if (Equal(b, &stepClosed)) {
        frame.SetLine(14);
        const RValue near = RValue_Real(50);
        if (Less(DistanceToPlayer(self, other, a, b, c), &near) && !RValueToBool(Var(self, var_locked, a))) {
            StartMoving(frame, 15, self, other, a, stepOpening, OpeningSprite, OpenSound);
        }
    } else if (Equal(b, &stepOpen)) {
        frame.SetLine(23);
        const RValue far = RValue_Real(70);
        if (Greater(DistanceToPlayer(self, other, a, b, c), &far) && !RValueToBool(Var(self, var_locked, a))) {
            StartMoving(frame, 24, self, other, a, stepClosing, ClosedSprite, CloseSound);
        }
    }
    return result;
}

// 1 switch (state) {
// 2     case "opening":
// 3         state = "open";
// 4         sprite_index = 84;
// 5         break;
// 6     case "closing":
// 7         state = "closed";
// 8         break;
// 9 }
// 10 image_speed = 0;
// 11 image_index = -1;
RValue* vsl_Object_obj_door_Other_7(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_door_Other_7", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    Var(self, var_state, locals[0]);
    if (Equal(locals[0], &endOpening)) {
        frame.SetLine(3);
        SetVarValue(self, var_state, &endOpen);
        frame.SetLine(4);
        SetBuiltin(self, var_sprite_index, RValue_Real(OpenSprite));
    } else if (Equal(locals[0], &endClosing)) {
        frame.SetLine(7);
        SetVarValue(self, var_state, &endClosed);
    }
    frame.SetLine(10);
    SetBuiltin(self, var_image_speed, RValue_Real(0));
    frame.SetLine(11);
    SetBuiltin(self, var_image_index, RValue_Real(-1));
    return result;
}

// 1  if (locked) {
// 2      draw_set_colour(c_red);
// 3      draw_rectangle(x + 15, y + 1, x + 17, y + 3, false);
// 4      draw_set_colour(c_black);
// 5      draw_rectangle(x + 15, y + 1, x + 17, y + 3, true);
// 6  } else {
// 7      draw_set_colour(32768);
// 8      draw_rectangle(x + 15, y + 1, x + 17, y + 3, false);
// 9      draw_set_colour(c_black);
// 10     draw_rectangle(x + 15, y + 1, x + 17, y + 3, true);
// 11     draw_set_colour(c_white);
// 12 }
// 13 draw_self();
RValue* vsl_Object_obj_door_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_door_Draw_0", self);
    CompiledLocals<3> locals;
    RValue* a = locals[0];
    RValue* x = locals[1];
    RValue* y = locals[2];
    frame.SetLine(1);
    const bool locked = RValueToBool(Var(self, var_locked, a));
    const int32_t line = locked ? 2 : 7;
    frame.SetLine(line);
    CallB(self, other, a, fn_draw_set_colour, RValue_Real(locked ? Red : Green));
    frame.SetLine(line + 1);
    Var(self, var_x, x);
    Var(self, var_y, y);
    DrawLamp(self, other, a, x, y, false);
    frame.SetLine(line + 2);
    CallB(self, other, a, fn_draw_set_colour, RValue_Real(Black));
    frame.SetLine(line + 3);
    Var(self, var_x, x);
    Var(self, var_y, y);
    DrawLamp(self, other, a, x, y, true);
    if (!locked) {
        frame.SetLine(11);
        CallB(self, other, a, fn_draw_set_colour, RValue_Real(White));
    }
    frame.SetLine(13);
    CallB(self, other, a, fn_draw_self);
    return result;
}
