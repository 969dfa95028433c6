// The tape computer's tape: 24 cells of 0 or 1 in one strip, the cell at index 9 under a fixed
// head. Neighbours start a move of one cell, write the head cell or clear it; a move scrolls the
// strip a pixel a step and, at its end, rotates the cells from the snapshot taken on its first
// step and tells the arrow what now lies under the head.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/controls.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

#include <array>
#include <cmath>

namespace {

constexpr int32_t TapeCells = 24;
constexpr int32_t HeadCell = 9;
constexpr int32_t ZeroCellSprite = 81;
constexpr int32_t OneCellSprite = 43;

RValue* CallWith(KWObjectBase* self, KWObjectBase* other, RValue* result, const LinkRecord& record, int32_t argc, RValue* args)
{
    SetUndefined(result);
    CallBuiltinWithArguments(self, other, result, record.id, argc, args);
    return result;
}

// array_copy(self.to, toAt, self.from, fromAt, count): the builtin writes into the array the
// variable holds, so the tape's arrays stay its own.
void CopyCells(KWObjectBase* self, KWObjectBase* other, const LinkRecord& to, int32_t toAt, const LinkRecord& from, int32_t fromAt,
               const RValue* count)
{
    CompiledLocals<1> locals;
    CallB(self, other, locals[0], fn_array_copy, VarValue(self, to), RValue_Real(toAt), VarValue(self, from),
          RValue_Real(fromAt), *count);
}

RValue* Length(KWObjectBase* self, KWObjectBase* other, const LinkRecord& record, RValue* out)
{
    return CallB(self, other, out, fn_array_length, VarValue(self, record));
}

// The end of a move: the arrow learns the value now under the head.
void TellTheArrow(RValue* scratch)
{
    Variable_WriteOnTarget(ObjectIndex_Arrow, var_cur_value.id, ArrayIndex_None,
                           ObjVar(ObjectIndex_ProgramTape, var_tape_values, scratch, HeadCell));
}

int32_t CellSprite(const RValue* value)
{
    const RValue zero = RValue_Real(0);
    return Equal(value, &zero) ? ZeroCellSprite : OneCellSprite;
}

void DrawCell(KWObjectBase* self, KWObjectBase* other, const RValue* value, double x, double y, RValue* scratch)
{
    CallB(self, other, scratch, fn_draw_sprite, RValue_Real(CellSprite(value)), RValue_Real(0), RValue_Real(x), RValue_Real(y));
}

void DrawCellPart(KWObjectBase* self, KWObjectBase* other, const RValue* value, double left, double width, double height,
                  double x, double y, RValue* scratch)
{
    CallB(self, other, scratch, fn_draw_sprite_part, RValue_Real(CellSprite(value)), RValue_Real(0), RValue_Real(left),
          RValue_Real(0), RValue_Real(width), RValue_Real(height), RValue_Real(x), RValue_Real(y));
}

}  // namespace

// 1  timer_expired = true;
// 2  depth = obj_tripp.depth + 1;
// 3  default_values = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
// 4  tape_values = [];
// 5  array_copy(tape_values, 0, default_values, 0, array_length(default_values));
// 6  prev_tape_values = [];
// 7  array_copy(prev_tape_values, 0, default_values, 0, array_length(default_values));
// 8  tape_img_width = 16;
// 9  move_counter = 0;
// 10 tape_len = array_length(tape_values);
// 11 move_tape_dir = 0;
RValue* vsl_Object_obj_program_tape_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_program_tape_Create_0", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* count = locals[1];
    frame.SetLine(1);
    SetVar(self, var_timer_expired, Bool(true));
    frame.SetLine(2);
    Control_DrawBehind(self, ObjectIndex_Player, a);
    frame.SetLine(3);
    std::array<RValue, TapeCells> zeros;
    zeros.fill(RValue_Real(0));
    SetVarValue(self, var_default_values, CallWith(self, other, a, fn_NewVSLArray, TapeCells, zeros.data()));
    frame.SetLine(4);
    SetVarValue(self, var_tape_values, CallB(self, other, a, fn_NewVSLArray));
    frame.SetLine(5);
    CopyCells(self, other, var_tape_values, 0, var_default_values, 0, Length(self, other, var_default_values, count));
    frame.SetLine(6);
    SetVarValue(self, var_prev_tape_values, CallB(self, other, a, fn_NewVSLArray));
    frame.SetLine(7);
    CopyCells(self, other, var_prev_tape_values, 0, var_default_values, 0, Length(self, other, var_default_values, count));
    frame.SetLine(8);
    SetVar(self, var_tape_img_width, RValue_Real(16));
    frame.SetLine(9);
    SetVar(self, var_move_counter, RValue_Real(0));
    frame.SetLine(10);
    SetVarValue(self, var_tape_len, Length(self, other, var_tape_values, count));
    frame.SetLine(11);
    SetVar(self, var_move_tape_dir, RValue_Real(0));
    return result;
}

// 1 timer_expired = true;
RValue* vsl_Object_obj_program_tape_Alarm_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_program_tape_Alarm_0", self);
    frame.SetLine(1);
    SetVar(self, var_timer_expired, Bool(true));
    return result;
}

// 1  if (move_tape_dir == 0 || !timer_expired) exit;
// 2  if (move_tape_dir == -1 && move_counter >= tape_img_width - 1) {
// 3      array_copy(tape_values, 0, prev_tape_values, 1, tape_len - 1);
// 4      tape_values[array_length(tape_values) - 1] = prev_tape_values[0];
// 5      move_tape_dir = 0;
// 6      move_counter = 0;
// 7      obj_arrow.cur_value = obj_program_tape.tape_values[9];
// 8      exit;
// 9  }
// 10 if (move_tape_dir == 1 && move_counter >= tape_img_width - 2) {
// 11     array_copy(tape_values, 1, prev_tape_values, 0, tape_len - 1);
// 12     tape_values[0] = prev_tape_values[array_length(tape_values) - 1];
// 13     move_tape_dir = 0;
// 14     move_counter = 0;
// 15     obj_arrow.cur_value = obj_program_tape.tape_values[9];
// 16     exit;
// 17 }
// 18 if (move_counter == 0) array_copy(prev_tape_values, 0, tape_values, 0, array_length(tape_values));
// 19 timer_expired = false;
// 20 move_counter += 1;
// 21 alarm[0] = 1;
RValue* vsl_Object_obj_program_tape_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_program_tape_Step_0", self);
    CompiledLocals<5> locals;
    RValue* direction = locals[0];
    RValue* counter = locals[1];
    RValue* a = locals[2];
    RValue* b = locals[3];
    RValue* c = locals[4];
    const RValue zero = RValue_Real(0);
    frame.SetLine(1);
    if (Equal(Var(self, var_move_tape_dir, direction), &zero) || !RValueToBool(Var(self, var_timer_expired, a))) return result;
    // The two commits differ in direction, threshold and which end wraps.
    struct Commit {
        int32_t line, direction, margin, toAt, fromAt;
        bool lastWraps;
    };
    for (const Commit commit : {Commit{2, -1, 1, 0, 1, true}, Commit{10, 1, 2, 1, 0, false}}) {
        frame.SetLine(commit.line);
        const RValue wanted = RValue_Real(commit.direction);
        RValueAddAssignInt(Var(self, var_tape_img_width, a), -commit.margin);
        if (!Equal(direction, &wanted) || !LessOrEqual(a, Var(self, var_move_counter, counter))) continue;
        frame.SetLine(commit.line + 1);
        RValueAddAssignInt(Var(self, var_tape_len, b), -1);
        CopyCells(self, other, var_tape_values, commit.toAt, var_prev_tape_values, commit.fromAt, b);
        frame.SetLine(commit.line + 2);
        const int32_t last = RValueToInt32(Length(self, other, var_tape_values, b)) - 1;
        const RValue from = RValue_Real(commit.lastWraps ? 0 : last);
        Element(Var(self, var_prev_tape_values, c), &from, a);
        SetVarElement(self, var_tape_values, {commit.lastWraps ? last : 0}, a);
        frame.SetLine(commit.line + 3);
        SetVar(self, var_move_tape_dir, RValue_Real(0));
        frame.SetLine(commit.line + 4);
        SetVar(self, var_move_counter, RValue_Real(0));
        frame.SetLine(commit.line + 5);
        TellTheArrow(a);
        return result;
    }
    frame.SetLine(18);
    if (Equal(Var(self, var_move_counter, counter), &zero)) {
        CopyCells(self, other, var_prev_tape_values, 0, var_tape_values, 0, Length(self, other, var_tape_values, b));
    }
    frame.SetLine(19);
    SetVar(self, var_timer_expired, Bool(false));
    frame.SetLine(20);
    RValueAddAssignInt(self->GetOrAddMapMember(var_move_counter.id), 1);
    frame.SetLine(21);
    RValue one = RValue_Real(1);
    Variable_WriteBySlot(self, var_alarm.id, 0, &one);
    return result;
}

// spr(v) is 81 for a cell holding 0, else 43; w is tape_img_width.
// 1  if (move_tape_dir == 0) {
// 2      for (var i = 0; i < tape_len; i++) draw_sprite(spr(tape_values[i]), 0, x + i * w, y);
// 3      exit;
// 4  }
// 5  var off = (move_tape_dir * move_counter - 1 + w) mod w;
// 6  if (move_tape_dir == 1) off = (move_tape_dir * move_counter + 1 + w) mod w;
// 7  if (move_tape_dir == 1) {
// 8      for (var i = 0; i < tape_len - 1; i++) draw_sprite(spr(tape_values[i]), 0, x + i * w + off, y);
// 9      var v = tape_values[tape_len - 1];
// 10 } else {
// 11     for (var i = 0; i < tape_len - 1; i++) draw_sprite(spr(tape_values[i + 1]), 0, x + i * w + off, y);
// 12     var v = tape_values[0];
// 13 }
// 14 draw_sprite_part(spr(v), 0, w - off, 0, off, w, x, y);
// 15 draw_sprite_part(spr(v), 0, 0, 0, w - off, w, x + (array_length(tape_values) - 1) * w + off, y);
RValue* vsl_Object_obj_program_tape_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_program_tape_Draw_0", self);
    CompiledLocals<4> locals;
    RValue* cells = locals[0];
    RValue* value = locals[1];
    RValue* a = locals[2];
    RValue* index = locals[3];
    const double x = RValueToReal(Var(self, var_x, a));
    const double y = RValueToReal(Var(self, var_y, a));
    const double w = RValueToReal(Var(self, var_tape_img_width, a));
    const int32_t length = RValueToInt32(Var(self, var_tape_len, a));
    const double direction = RValueToReal(Var(self, var_move_tape_dir, a));
    Var(self, var_tape_values, cells);
    frame.SetLine(1);
    if (direction == 0) {
        for (int32_t i = 0; i < length; ++i) {
            frame.SetLine(2);
            *index = RValue_Real(i);
            DrawCell(self, other, Element(cells, index, value), x + i * w, y, a);
        }
        return result;
    }
    frame.SetLine(5);
    const double counter = RValueToReal(Var(self, var_move_counter, a));
    double off = std::fmod(direction * counter - 1 + w, w);
    frame.SetLine(6);
    if (direction == 1) off = std::fmod(direction * counter + 1 + w, w);
    frame.SetLine(7);
    const int32_t shift = direction == 1 ? 0 : 1;
    for (int32_t i = 0; i < length - 1; ++i) {
        frame.SetLine(direction == 1 ? 8 : 11);
        *index = RValue_Real(i + shift);
        DrawCell(self, other, Element(cells, index, value), x + i * w + off, y, a);
    }
    frame.SetLine(direction == 1 ? 9 : 12);
    *index = RValue_Real(direction == 1 ? length - 1 : 0);
    Element(cells, index, value);
    frame.SetLine(14);
    DrawCellPart(self, other, value, w - off, off, w, x, y, a);
    frame.SetLine(15);
    const int32_t last = RValueToInt32(Length(self, other, var_tape_values, a)) - 1;
    DrawCellPart(self, other, value, 0, w - off, w, x + last * w + off, y, a);
    return result;
}
