// The dialogue box: one instance shows the pages show_dialog hands it, one character at a time.
#include "game/objects/objects.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/values/value_conversion.h"
#include "core/values/value_operators.h"
#include "draw/text/text_builtins.h"
#include "game/dialogue_texts.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"
#include "gfx/state/draw_state.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/variables/variable_targets.h"
#include "shell/game_builtins/sprite_draw_builtins.h"

namespace {

// Reveals dialogue text by drawing a growing prefix of the current page on each draw. Create_0
// sets the layout and leaves the box hidden, and Draw_64 does everything else: it wraps the page,
// draws both boxes, counts characters and reads Space. Draw_64 and Alarm_0 hand draw_next_char
// back and forth, so the alarm sets the typing pace. Space first completes the page, then turns
// it, and on the last page hides the box. The cutscene's steps wait on is_visible turning false,
// so that write also drives the story on.
const RValue restored = ConstString(dialogue::PowerRestored);

constexpr int32_t FrameSprite = 56;
constexpr int32_t BoxHeight = 117;
constexpr int32_t PictureBoxWidth = 125;
constexpr int32_t White = 16777215;
constexpr int32_t SpaceKey = 32;

}  // namespace

// 1  is_visible = false;
// 2  total_pages = 1;
// 3  current_page = 0;
// 4  char_speed = 0.025;
// 5  current_char = 0;
// 6  draw_next_char = true;
// 7  dialog_spr = 9;
// 8  page[0] = "Power has been restored!";
// 9  picture_box_position_x = 0;
// 10 picture_box_position_y = 275;
// 11 margin_x_left = 25;
// 12 margin_x_right = 30;
// 13 margin_y_top = 25;
// 14 dialog_box_position_x = 115;
// 15 dialog_box_width = 570;
// 16 dialog_box_position_y = 275;
RValue* vsl_Object_obj_dialog_system_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_dialog_system_Create_0", self);
    frame.SetLine(1);
    SetVar(self, var_is_visible, Bool(false));
    frame.SetLine(2);
    // Must match the number of entries in page, because Draw_64 closes the box when current_page +
    // 1 equals it.
    SetVar(self, var_total_pages, RValue_Real(1));
    frame.SetLine(3);
    SetVar(self, var_current_page, RValue_Real(0));
    frame.SetLine(4);
    // Seconds per character, as Draw_64 multiplies it by the frames per second; a larger value
    // types more slowly.
    SetVar(self, var_char_speed, RValue_Real(0.025));
    frame.SetLine(5);
    SetVar(self, var_current_char, RValue_Real(0));
    frame.SetLine(6);
    // Starts true so that the first visible draw counts a character and arms the alarm; with
    // false, nothing would ever start the cycle.
    SetVar(self, var_draw_next_char, Bool(true));
    frame.SetLine(7);
    SetVar(self, var_dialog_spr, RValue_Real(9));
    frame.SetLine(8);
    {
        // The braces end the owner scope right after this single array write.
        GcOwnerScope owner(self);
        RValue text = restored;
        Variable_WriteBySlot(self, var_page.id, 0, &text);
    }
    frame.SetLine(9);
    SetVar(self, var_picture_box_position_x, RValue_Real(0));
    frame.SetLine(10);
    SetVar(self, var_picture_box_position_y, RValue_Real(275));
    frame.SetLine(11);
    SetVar(self, var_margin_x_left, RValue_Real(25));
    frame.SetLine(12);
    SetVar(self, var_margin_x_right, RValue_Real(30));
    frame.SetLine(13);
    SetVar(self, var_margin_y_top, RValue_Real(25));
    frame.SetLine(14);
    // The text box spans x 115 to 685 and the picture box 0 to 125, so they overlap by 10 pixels.
    SetVar(self, var_dialog_box_position_x, RValue_Real(115));
    frame.SetLine(15);
    SetVar(self, var_dialog_box_width, RValue_Real(570));
    frame.SetLine(16);
    SetVar(self, var_dialog_box_position_y, RValue_Real(275));
    return result;
}

// 1 draw_next_char = true;
RValue* vsl_Object_obj_dialog_system_Alarm_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_dialog_system_Alarm_0", self);
    frame.SetLine(1);
    // Permits one more character; the next visible draw uses up the flag and arms the alarm again.
    SetVar(self, var_draw_next_char, Bool(true));
    return result;
}

// 1  if (!is_visible) exit;
// 2  var text = string_wrap(page[current_page], dialog_box_width - margin_x_right);
// 3  draw_set_font(0);
// 4  draw_sprite_stretched(56, -1, dialog_box_position_x, dialog_box_position_y, dialog_box_width, 117);
// 5  draw_sprite_stretched(56, -1, picture_box_position_x, picture_box_position_y, 125, 117);
// 6  draw_set_font(0);
// 7  draw_set_colour(c_white);
// 8  draw_set_halign(fa_left);
// 9  draw_set_valign(fa_top);
// 10 draw_text_ext(dialog_box_position_x + margin_x_left, dialog_box_position_y + margin_y_top,
//                  string_copy(text, 1, current_char), 20, 1000);
// 11 draw_sprite(dialog_spr, -1, picture_box_position_x + 21, picture_box_position_y + 17);
// 12 if (draw_next_char) {
// 13     alarm[0] = game_get_speed(gamespeed_fps) * char_speed;
// 14     draw_next_char = false;
// 15     if (current_char + 1 <= string_length(text)) current_char += 1;
// 16 }
// 17 if (keyboard_check_pressed(vk_space)) {
// 18     if (current_char != string_length(text)) current_char = string_length(text);
// 19     else if (current_page + 1 == total_pages) {
// 20         is_visible = false;
// 21         obj_tripp.input_disabled = false;
// 22         instance_activate_object(12);
// 23     } else {
// 24         current_page += 1;
// 25         current_char = 0;
// 26     }
// 27 }
RValue* vsl_Object_obj_dialog_system_Draw_64(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_dialog_system_Draw_64", self);
    CInstance* instance = static_cast<CInstance*>(self);
    CompiledLocals<6> locals;
    RValue* text = locals[0];
    RValue* a = locals[1];
    RValue* b = locals[2];
    RValue* c = locals[3];
    RValue* d = locals[4];
    RValue* e = locals[5];
    const RValue one = RValue_Real(1);
    frame.SetLine(1);
    // While hidden, nothing is drawn, no character is counted and Space is not read.
    if (!RValueToBool(Var(self, var_is_visible, a))) return result;
    frame.SetLine(2);
    Var(self, var_page, a, RValueToInt32(Var(self, var_current_page, b)));
    // Works on the copy in b, so the stored width stays 570; the script receives 570 - 30 = 540.
    RValueSubAssign(Var(self, var_dialog_box_width, b), Var(self, var_margin_x_right, c));
    RValue* wrapArguments[] = {a, b};
    SetUndefined(text);
    // The lengths and prefixes below are all taken from this wrapped text, not from the raw page,
    // so current_char must be compared with it alone.
    vsl_Script_string_wrap(self, other, text, 2, wrapArguments);
    frame.SetLine(3);
    DrawSetFontDirect(0);
    frame.SetLine(4);
    CallB(self, other, e, fn_draw_sprite_stretched, RValue_Real(FrameSprite), RValue_Real(-1), VarValue(self, var_dialog_box_position_x),
          VarValue(self, var_dialog_box_position_y), VarValue(self, var_dialog_box_width), RValue_Real(BoxHeight));
    frame.SetLine(5);
    // Drawn after the text box, so the picture box lies on top where the two overlap.
    CallB(self, other, e, fn_draw_sprite_stretched, RValue_Real(FrameSprite), RValue_Real(-1), VarValue(self, var_picture_box_position_x),
          VarValue(self, var_picture_box_position_y), RValue_Real(PictureBoxWidth), RValue_Real(BoxHeight));
    frame.SetLine(6);
    DrawSetFontDirect(0);
    frame.SetLine(7);
    GR_Draw_SetColor(White);
    frame.SetLine(8);
    DrawSetHalignDirect(0);
    frame.SetLine(9);
    DrawSetValignDirect(0);
    frame.SetLine(10);
    // With the values from Create_0 the text starts at (115 + 25, 275 + 25) = (140, 300).
    RValueAddAssign(Var(self, var_dialog_box_position_x, a), Var(self, var_margin_x_left, c));
    RValueAddAssign(Var(self, var_dialog_box_position_y, b), Var(self, var_margin_y_top, c));
    // String positions count from 1, and a count of 0 gives an empty string. The count is raised
    // further down, so a new character appears on the next draw.
    CallB(self, other, d, fn_string_copy, *text, one, VarValue(self, var_current_char));
    // Lines are 20 pixels apart; the 1000 pixel limit is wider than the 540 used for wrapping.
    CallB(self, other, e, fn_draw_text_ext, *a, *b, *d, RValue_Real(20), RValue_Real(1000));
    frame.SetLine(11);
    const double pictureX = RValueToReal(Var(self, var_picture_box_position_x, a)) + 21;
    const double pictureY = RValueToReal(Var(self, var_picture_box_position_y, b)) + 17;
    DrawSpriteDirect(instance, RValueToInt32(Var(self, var_dialog_spr, c)), -1, float(pictureX), float(pictureY));
    frame.SetLine(12);
    if (RValueToBool(Var(self, var_draw_next_char, a))) {
        frame.SetLine(13);
        // Turns seconds into frames: at 60 frames per second, 60 * 0.025 = 1.5.
        CallB(self, other, a, fn_game_get_speed, RValue_Real(0));
        RValueMulAssign(a, Var(self, var_char_speed, b));
        Variable_WriteBySlot(self, var_alarm.id, 0, a);
        frame.SetLine(14);
        // Cleared even when the page is complete, so the alarm keeps cycling and only the length
        // test below stops the count.
        SetVar(self, var_draw_next_char, Bool(false));
        frame.SetLine(15);
        RValueAddAssign(Var(self, var_current_char, a), &one);
        // The sum in a is a trial copy; the member itself grows only if the text has that many
        // characters. With 10 characters, 9 becomes 10, then 11 fails and the count stays.
        if (LessOrEqual(a, CallB(self, other, b, fn_string_length, *text))) RValueAddAssign(self->GetOrAddMapMember(var_current_char.id), &one);
    }
    frame.SetLine(17);
    if (RValueToBool(CallB(self, other, a, fn_keyboard_check_pressed, RValue_Real(SpaceKey)))) {
        frame.SetLine(18);
        CallB(self, other, b, fn_string_length, *text);
        // Reads the count again because the step above may just have raised it.
        if (!Equal(Var(self, var_current_char, a), b)) {
            SetVarValue(self, var_current_char, b);
        } else {
            frame.SetLine(19);
            // Pages count from 0: with two pages, page 0 gives 1 and turns the page, page 1 gives
            // 2 and closes the box.
            RValueAddAssign(Var(self, var_current_page, a), &one);
            if (Equal(a, Var(self, var_total_pages, c))) {
                frame.SetLine(20);
                // current_page and current_char keep their last values here; a new dialogue needs
                // both at 0 to begin at its first character.
                SetVar(self, var_is_visible, Bool(false));
                frame.SetLine(21);
                RValue falsehood = Bool(false);
                Variable_WriteOnTarget(ObjectIndex_Player, var_input_disabled.id, ArrayIndex_None, &falsehood);
                frame.SetLine(22);
                ActivateInstances(instance, static_cast<CInstance*>(other), ObjectIndex_FrozenByDialogue);
            } else {
                frame.SetLine(24);
                // Changes the stored member, unlike the sum in a, which served only the
                // comparison.
                RValueAddAssign(self->GetOrAddMapMember(var_current_page.id), &one);
                frame.SetLine(25);
                // Without this the new page would begin with as many characters showing as the
                // last one had.
                SetVar(self, var_current_char, RValue_Real(0));
            }
        }
    }
    return result;
}
