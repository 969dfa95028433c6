// The code of rm_lab's placed instances: each light and NOT switch learns its number before its
// object's Create event reads it, each door and pad its puzzle, each reset button what it resets.
// Every function runs with the instance as self and other.
#include "game/rooms/room_code.h"

#include "game/link/records.h"
#include "game/statements.h"

namespace {

const RValue text15 = ConstString("puzzle1");
const RValue text16 = ConstString("primary");
const RValue text18 = ConstString("state");
const RValue text19 = ConstString("puzzle2");
const RValue text20 = ConstString("puzzle2");
const RValue text21 = ConstString("puzzle1");
const RValue text22 = ConstString("tape");

}  // namespace

// 1 light_number = 2;
RValue* vsl_RoomCC_rm_lab_0_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_0_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_light_number, RValue_Real(2));
    return result;
}

// 1 light_number = 5;
RValue* vsl_RoomCC_rm_lab_1_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_1_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_light_number, RValue_Real(5));
    return result;
}

// 1 light_number = 4;
RValue* vsl_RoomCC_rm_lab_2_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_2_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_light_number, RValue_Real(4));
    return result;
}

// 1 light_number = 7;
RValue* vsl_RoomCC_rm_lab_3_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_3_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_light_number, RValue_Real(7));
    return result;
}

// 1 light_number = 3;
RValue* vsl_RoomCC_rm_lab_4_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_4_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_light_number, RValue_Real(3));
    return result;
}

// 1 light_number = 6;
RValue* vsl_RoomCC_rm_lab_5_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_5_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_light_number, RValue_Real(6));
    return result;
}

// 1 light_number = 1;
RValue* vsl_RoomCC_rm_lab_6_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_6_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_light_number, RValue_Real(1));
    return result;
}

// 1 light_number = 8;
RValue* vsl_RoomCC_rm_lab_7_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_7_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_light_number, RValue_Real(8));
    return result;
}

// 1 switch_number = 6;
RValue* vsl_RoomCC_rm_lab_8_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_8_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_switch_number, RValue_Real(6));
    return result;
}

// 1 switch_number = 4;
RValue* vsl_RoomCC_rm_lab_9_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_9_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_switch_number, RValue_Real(4));
    return result;
}

// 1 switch_number = 2;
RValue* vsl_RoomCC_rm_lab_10_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_10_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_switch_number, RValue_Real(2));
    return result;
}

// 1 switch_number = 3;
RValue* vsl_RoomCC_rm_lab_11_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_11_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_switch_number, RValue_Real(3));
    return result;
}

// 1 switch_number = 1;
RValue* vsl_RoomCC_rm_lab_12_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_12_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_switch_number, RValue_Real(1));
    return result;
}

// 1 switch_number = 5;
RValue* vsl_RoomCC_rm_lab_13_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_13_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_switch_number, RValue_Real(5));
    return result;
}

// 1 switch_number = 7;
RValue* vsl_RoomCC_rm_lab_14_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_14_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_switch_number, RValue_Real(7));
    return result;
}

// 1 associated_puzzle = "puzzle1";
RValue* vsl_RoomCC_rm_lab_15_Create(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_15_Create", self);
    frame.SetLine(1);
    SetVarValue(self, var_associated_puzzle, &text15);
    return result;
}

// 1 draw_dark = true;
// 2 light_name = "primary";
RValue* vsl_RoomCC_rm_lab_16_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_16_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_draw_dark, Bool(true));
    frame.SetLine(2);
    SetVarValue(self, var_light_name, &text16);
    return result;
}

// 1 switch_number = 1337;
RValue* vsl_RoomCC_rm_lab_17_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_17_PreCreate", self);
    frame.SetLine(1);
    SetVar(self, var_switch_number, RValue_Real(1337));
    return result;
}

// 1 reset_type = "state";
RValue* vsl_RoomCC_rm_lab_18_Create(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_18_Create", self);
    frame.SetLine(1);
    SetVarValue(self, var_reset_type, &text18);
    return result;
}

// 1 associated_puzzle = "puzzle2";
RValue* vsl_RoomCC_rm_lab_19_Create(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_19_Create", self);
    frame.SetLine(1);
    SetVarValue(self, var_associated_puzzle, &text19);
    return result;
}

// 1 pad_name = "puzzle2";
RValue* vsl_RoomCC_rm_lab_20_Create(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_20_Create", self);
    frame.SetLine(1);
    SetVarValue(self, var_pad_name, &text20);
    return result;
}

// 1 pad_name = "puzzle1";
RValue* vsl_RoomCC_rm_lab_21_Create(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_21_Create", self);
    frame.SetLine(1);
    SetVarValue(self, var_pad_name, &text21);
    return result;
}

// 1 reset_type = "tape";
RValue* vsl_RoomCC_rm_lab_22_Create(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_22_Create", self);
    frame.SetLine(1);
    SetVarValue(self, var_reset_type, &text22);
    return result;
}
