// The dialogue box: one instance shows the pages show_dialog hands it, one character at a time.
#include "game/objects/objects.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "game/link/records.h"
#include "game/statements.h"

namespace {

const RValue restored = ConstString("Power has been restored!");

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
    SetVar(self, var_total_pages, RValue_Real(1));
    frame.SetLine(3);
    SetVar(self, var_current_page, RValue_Real(0));
    frame.SetLine(4);
    SetVar(self, var_char_speed, RValue_Real(0.025));
    frame.SetLine(5);
    SetVar(self, var_current_char, RValue_Real(0));
    frame.SetLine(6);
    SetVar(self, var_draw_next_char, Bool(true));
    frame.SetLine(7);
    SetVar(self, var_dialog_spr, RValue_Real(9));
    frame.SetLine(8);
    {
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
    SetVar(self, var_draw_next_char, Bool(true));
    return result;
}
