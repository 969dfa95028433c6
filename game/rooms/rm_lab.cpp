// The laboratory's code. The room's own code stops the intro's music, starts the first laboratory
// track and tells the cutscene which dialogue comes next. The code of its placed instances runs
// with the instance as self and other: each light and NOT switch learns its number before its
// object's Create event reads it, each door and pad its puzzle, each reset button what it resets.
#include "game/rooms/room_code.h"

#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

// Each constant carries the number of the creation function that uses it: text15 belongs to
// rm_lab_15, text22 to rm_lab_22. The gap at 17 is an instance whose code sets a number and needs
// no string. The constants stand at file scope because SetVarValue takes a pointer to an existing
// value, where SetVar is handed one made on the spot.
const RValue text15 = ConstString("puzzle1");
const RValue text16 = ConstString("primary");
const RValue text18 = ConstString("state");
const RValue text19 = ConstString("puzzle2");
// Names the same puzzle as text19: one goes into an associated_puzzle, the other into a pad_name.
// Renaming the puzzle means changing both, and the same holds for text15 and text21 with
// "puzzle1".
const RValue text20 = ConstString("puzzle2");
const RValue text21 = ConstString("puzzle1");
const RValue text22 = ConstString("tape");

}  // namespace

// 1 audio_stop_all();
// 2 audio_play_sound(11, 0, false);
// 3 with (obj_cutscene1)
// 4     dialog_seq = 1;
RValue* vsl_Room_rm_lab_Create(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Room_rm_lab_Create", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    // The stop has to come first: it silences every sound, so after the next call it would cut off
    // the track just started. The intro's music was started with looping on and would not end by
    // itself.
    CallB(self, other, locals[0], fn_audio_stop_all);
    frame.SetLine(2);
    // Looping is off, so the track plays through once. The call's result lands in the same local
    // slot as the one before and is not read.
    CallB(self, other, locals[0], fn_audio_play_sound, RValue_Real(11), RValue_Real(0), Bool(false));
    frame.SetLine(3);
    // Inside the loop self stands for the visited obj_cutscene1 instance, so the assignment lands
    // on it and not on the room's temporary struct. With no such instance the body is skipped and
    // nothing is set.
    for (With with(self, other, ObjectIndex_Cutscene1); with.Visiting(); with.Next()) {
        frame.SetLine(4);
        // The room's instances already exist when this runs, so the 1 replaces whatever their
        // Create events left in dialog_seq.
        SetVar(self, var_dialog_seq, RValue_Real(1));
    }
    return result;
}

// 1 light_number = 2;
RValue* vsl_RoomCC_rm_lab_0_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_0_PreCreate", self);
    frame.SetLine(1);
    // The eight lights, instances 0 to 7, take 2, 5, 4, 7, 3, 6, 1 and 8: each number from 1 to 8
    // once. To keep them distinct, a changed number has to be swapped with the light that already
    // holds it.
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
    // The highest light number. lookup_light_by_id also lists eight lights, but its array counts
    // from 0, so L8 sits at index 7.
    SetVar(self, var_light_number, RValue_Real(8));
    return result;
}

// 1 switch_number = 6;
RValue* vsl_RoomCC_rm_lab_8_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_8_PreCreate", self);
    frame.SetLine(1);
    // Instances 8 to 14 take 6, 4, 2, 3, 1, 5 and 7: each number from 1 to 7 once. That is one
    // fewer than the lights, so no switch in this room is given number 8.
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
    // This is a Create function, not a PreCreate one: the object's Create event has already run,
    // so the assignment replaces a default set there, and that event cannot yet see "puzzle1".
    SetVarValue(self, var_associated_puzzle, &text15);
    return result;
}

// 1 draw_dark = true;
// 2 light_name = "primary";
RValue* vsl_RoomCC_rm_lab_16_PreCreate(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_16_PreCreate", self);
    frame.SetLine(1);
    // This instance gets a light_name where instances 0 to 7 get a light_number. Both of its
    // fields are set ahead of the Create event, which can therefore read them.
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
    // Lies outside 1 to 7, so it equals no other switch_number set in this room.
    SetVar(self, var_switch_number, RValue_Real(1337));
    return result;
}

// 1 reset_type = "state";
RValue* vsl_RoomCC_rm_lab_18_Create(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_RoomCC_rm_lab_18_Create", self);
    frame.SetLine(1);
    // The two reset instances differ here by this string alone: "state" for this one, "tape" for
    // instance 22.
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
