// The opening. In the title and the three intro rooms the cutscene object starts the room's
// sequence and moves on to the next room when it ends or Space is pressed. In the laboratory it
// tells the reactor test through the dialogue box, one step per closed box, until the power fails:
// the hologram and the lab lights go, the fog and the darkness come back and the player is told to
// get out.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/dialogue_texts.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"

namespace {

const RValue cutscenesLayer = ConstString("Cutscenes");
const RValue reactorTest = ConstString(dialogue::ReactorTest);
const RValue giveItAWhirl = ConstString(dialogue::GiveItAWhirl);
const RValue howIsItLooking = ConstString(dialogue::HowIsItLooking);
const RValue systemsNominal = ConstString(dialogue::SystemsNominal);
const RValue powerIsOut = ConstString(dialogue::PowerIsOut);
const RValue takeTheGun = ConstString(dialogue::TakeTheGun);

constexpr int32_t LabRoom = 4;
constexpr int32_t OutsideRoom = 5;
constexpr int32_t AnnouncerPortrait = 3;
constexpr int32_t TrippPortrait = 9;
constexpr int32_t MascotWideEyed = 24;
constexpr int32_t MascotCheering = 6;
constexpr int32_t SpaceKey = 32;

// The sequence each opening room starts, in the order the rooms are tested.
struct RoomSequence {
    int32_t room;
    double x;
    double y;
    int32_t sequence;
};
constexpr RoomSequence roomSequences[] = {{1, 664, 372, 1}, {2, 704, 384, 4}, {3, 512, 384, 0}, {0, 512, 384, 2}};

// show_dialog(portrait, [pages...]): the array is made on the spot.
template <typename... Pages>
void ShowDialog(KWObjectBase* self, KWObjectBase* other, int32_t portrait, RValue* pages, RValue* scratch, const Pages&... texts)
{
    CallB(self, other, pages, fn_NewVSLArray, texts...);
    RValue portraitValue = RValue_Real(portrait);
    RValue* arguments[] = {&portraitValue, pages};
    vsl_Script_show_dialog(self, other, scratch, 2, arguments);
}

// with (object) variable = value; for a variable of the game's own.
void SetOnEvery(KWObjectBase*& self, KWObjectBase*& other, int32_t object, const LinkRecord& record, RValue value)
{
    for (With with(self, other, object); with.Visiting(); with.Next()) SetVar(self, record, value);
}

// with (object) builtin = value; for a builtin instance variable.
void WriteOnEvery(KWObjectBase*& self, KWObjectBase*& other, int32_t object, const LinkRecord& record, RValue value)
{
    for (With with(self, other, object); with.Visiting(); with.Next()) Variable_WriteBySlot(self, record.id, ArrayIndex_None, &value);
}

// dialog_seq == step && !obj_dialog_system.is_visible
bool StepWaiting(KWObjectBase* self, int32_t step)
{
    if (!Equal(VarValue(self, var_dialog_seq), RValue_Real(step))) return false;
    const Value visible = ObjVarValue(ObjectIndex_DialogSystem, var_is_visible);
    return !RValueToBool(&visible);
}

}  // namespace

// 1 dialog_seq = 0;
RValue* vsl_Object_obj_cutscene1_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_cutscene1_Create_0", self);
    frame.SetLine(1);
    SetVar(self, var_dialog_seq, RValue_Real(0));
    return result;
}

// 1 if (room == 1) global.current_seqence = layer_sequence_create("Cutscenes", 664, 372, 1);
// 2 else if (room == 2) global.current_seqence = layer_sequence_create("Cutscenes", 704, 384, 4);
// 3 else if (room == 3) global.current_seqence = layer_sequence_create("Cutscenes", 512, 384, 0);
// 4 else if (room == 0) global.current_seqence = layer_sequence_create("Cutscenes", 512, 384, 2);
RValue* vsl_Object_obj_cutscene1_Other_4(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_cutscene1_Other_4", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* room = locals[1];
    RoomVar(self, var_room, room);
    int32_t line = 1;
    for (const RoomSequence& entry : roomSequences) {
        frame.SetLine(line++);
        if (!Equal(room, RValue_Real(entry.room))) continue;
        CallB(self, other, a, fn_layer_sequence_create, cutscenesLayer, RValue_Real(entry.x), RValue_Real(entry.y),
              RValue_Real(entry.sequence));
        SetGlobalValue(var_current_seqence, a);
        break;
    }
    return result;
}

// 1  if (room == 4 && dialog_seq != 0) {
// 2      if (dialog_seq == 1) {
// 3          with (obj_shroud) fog_on = false;
// 4          with (obj_emergency_light) draw_dark = false;
// 5          show_dialog(3, ["Today the greatest scientist ... Are you ready, Tripp?"]);
// 6          dialog_seq = 2;
// 7      }
// 8      if (dialog_seq == 2 && !obj_dialog_system.is_visible) {
// 9          with (obj_reactor_hologram) { image_speed = 0; image_index = 0; }
// 10         with (obj_tumbleroot) sprite_index = 24;
// 11         show_dialog(9, ["I believe so, lets give it a whirl!"]);
// 12         dialog_seq = 3;
// 13     }
// 14     if (dialog_seq == 3 && !obj_dialog_system.is_visible) {
// 15         with (obj_tumbleroot) sprite_index = 6;
// 16         dialog_seq = 4;
// 17     }
// 18     if (dialog_seq == 4 && !obj_dialog_system.is_visible) {
// 19         show_dialog(3, ["That was incredible!  How's it looking?"]);
// 20         dialog_seq = 5;
// 21     }
// 22     if (dialog_seq == 5 && !obj_dialog_system.is_visible) {
// 23         dialog_seq = 6;
// 24     }
// 25     if (dialog_seq == 6 && !obj_dialog_system.is_visible) {
// 26         show_dialog(9, ["All systems are nonimal. ... We have acheived nuclear Flusion!"]);
// 27         dialog_seq = 7;
// 28     }
// 29     if (dialog_seq == 7 && !obj_dialog_system.is_visible) {
// 30         instance_destroy(obj_reactor_hologram);
// 31         instance_destroy(obj_lab_lights);
// 32         with (obj_shroud) fog_on = true;
// 33         with (obj_emergency_light) draw_dark = true;
// 34         show_dialog(9, ["Oh no, they've taken the power out! ...", "P.S. ... the goons of Vex."]);
// 35         dialog_seq = 8;
// 36     }
// 37 }
// 38 if (room != 4 && room != 5) {
// 39     if (layer_sequence_is_finished(global.current_seqence) || keyboard_check_pressed(32)) room_goto_next();
// 40 }
RValue* vsl_Object_obj_cutscene1_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_cutscene1_Step_0", self);
    CompiledLocals<3> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* room = locals[2];
    frame.SetLine(1);
    RoomVar(self, var_room, room);
    if (Equal(room, RValue_Real(LabRoom)) && !Equal(VarValue(self, var_dialog_seq), RValue_Real(0))) {
        frame.SetLine(2);
        if (Equal(VarValue(self, var_dialog_seq), RValue_Real(1))) {
            frame.SetLine(3);
            SetOnEvery(self, other, ObjectIndex_Shroud, var_fog_on, Bool(false));
            frame.SetLine(4);
            SetOnEvery(self, other, ObjectIndex_EmergencyLight, var_draw_dark, Bool(false));
            frame.SetLine(5);
            ShowDialog(self, other, AnnouncerPortrait, a, b, reactorTest);
            frame.SetLine(6);
            SetVar(self, var_dialog_seq, RValue_Real(2));
        }
        frame.SetLine(8);
        if (StepWaiting(self, 2)) {
            frame.SetLine(9);
            for (With with(self, other, ObjectIndex_ReactorHologram); with.Visiting(); with.Next()) {
                RValue zero = RValue_Real(0);
                Variable_WriteBySlot(self, var_image_speed.id, ArrayIndex_None, &zero);
                Variable_WriteBySlot(self, var_image_index.id, ArrayIndex_None, &zero);
            }
            frame.SetLine(10);
            WriteOnEvery(self, other, ObjectIndex_Mascot, var_sprite_index, RValue_Real(MascotWideEyed));
            frame.SetLine(11);
            ShowDialog(self, other, TrippPortrait, a, b, giveItAWhirl);
            frame.SetLine(12);
            SetVar(self, var_dialog_seq, RValue_Real(3));
        }
        frame.SetLine(14);
        if (StepWaiting(self, 3)) {
            frame.SetLine(15);
            WriteOnEvery(self, other, ObjectIndex_Mascot, var_sprite_index, RValue_Real(MascotCheering));
            frame.SetLine(16);
            SetVar(self, var_dialog_seq, RValue_Real(4));
        }
        frame.SetLine(18);
        if (StepWaiting(self, 4)) {
            frame.SetLine(19);
            ShowDialog(self, other, AnnouncerPortrait, a, b, howIsItLooking);
            frame.SetLine(20);
            SetVar(self, var_dialog_seq, RValue_Real(5));
        }
        frame.SetLine(22);
        if (StepWaiting(self, 5)) {
            frame.SetLine(23);
            SetVar(self, var_dialog_seq, RValue_Real(6));
        }
        frame.SetLine(25);
        if (StepWaiting(self, 6)) {
            frame.SetLine(26);
            ShowDialog(self, other, TrippPortrait, a, b, systemsNominal);
            frame.SetLine(27);
            SetVar(self, var_dialog_seq, RValue_Real(7));
        }
        frame.SetLine(29);
        if (StepWaiting(self, 7)) {
            frame.SetLine(30);
            CallB(self, other, a, fn_instance_destroy, RValue_Real(ObjectIndex_ReactorHologram));
            frame.SetLine(31);
            CallB(self, other, a, fn_instance_destroy, RValue_Real(ObjectIndex_LabLights));
            frame.SetLine(32);
            SetOnEvery(self, other, ObjectIndex_Shroud, var_fog_on, Bool(true));
            frame.SetLine(33);
            SetOnEvery(self, other, ObjectIndex_EmergencyLight, var_draw_dark, Bool(true));
            frame.SetLine(34);
            ShowDialog(self, other, TrippPortrait, a, b, powerIsOut, takeTheGun);
            frame.SetLine(35);
            SetVar(self, var_dialog_seq, RValue_Real(8));
        }
    }
    frame.SetLine(38);
    if (Equal(room, RValue_Real(LabRoom)) || Equal(room, RValue_Real(OutsideRoom))) return result;
    frame.SetLine(39);
    GlobalVar(var_current_seqence, b);
    if (RValueToBool(CallB(self, other, a, fn_layer_sequence_is_finished, *b)) ||
        RValueToBool(CallB(self, other, a, fn_keyboard_check_pressed, RValue_Real(SpaceKey)))) {
        CallB(self, other, a, fn_room_goto_next);
    }
    return result;
}
