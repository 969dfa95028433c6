/*
 * Opens a dialogue by writing onto other objects: it deactivates the instances of one object,
 * blocks the player's input and puts the dialog system at the first character of the first page.
 * The global stub only binds the script to the variable named after it, and all the work happens
 * when that method is called. The script reads nothing from self and answers undefined. The
 * visible flag is written last, after the pages, their count, the position and the sprite are in
 * place.
 */
#include "game/scripts/scripts.h"

#include "core/arrays/array_value.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "script/variables/variable_targets.h"

// 1 function show_dialog(sprite, pages) { ... }
RValue* vsl_GlobalScript_show_dialog(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_show_dialog", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_show_dialog, vsl_Script_show_dialog);
    return result;
}

// 1  function show_dialog(sprite, pages) {
// 2      instance_deactivate_object(12);
// 3      obj_tripp.input_disabled = true;
// 4      obj_dialog_system.page = pages;
// 5      obj_dialog_system.total_pages = array_length(pages);
// 6      obj_dialog_system.current_page = 0;
// 7      obj_dialog_system.current_char = 0;
// 8      obj_dialog_system.dialog_spr = sprite;
// 9      obj_dialog_system.is_visible = true;
// 10 }
RValue* vsl_Script_show_dialog(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** argv)
{
    CompiledFrame frame("vsl_Script_show_dialog", self);
    Script_GetStatics(script_show_dialog.id);
    SetUndefined(result);
    ScriptArgs args;
    ScriptArgs_Init(&args, argc, argv);
    RValue* sprite = args.pointers[0];
    RValue* pages = args.pointers[1];
    CompiledLocals<1> locals;
    RValue* temporary = locals[0];
    RValue truth = Bool(true);
    RValue zero = RValue_Real(0);
    frame.SetLine(2);
    // The call's own result is not needed; temporary only gives it somewhere to go. This script
    // does not activate the instances again.
    CallB(self, other, temporary, fn_instance_deactivate_object, RValue_Real(ObjectIndex_FrozenByDialogue));
    frame.SetLine(3);
    Variable_WriteOnTarget(ObjectIndex_Player, var_input_disabled.id, ArrayIndex_None, &truth);
    frame.SetLine(4);
    Variable_WriteOnTarget(ObjectIndex_DialogSystem, var_page.id, ArrayIndex_None, pages);
    frame.SetLine(5);
    CallB(self, other, temporary, fn_array_length, *pages);
    Variable_WriteOnTarget(ObjectIndex_DialogSystem, var_total_pages.id, ArrayIndex_None, temporary);
    frame.SetLine(6);
    Variable_WriteOnTarget(ObjectIndex_DialogSystem, var_current_page.id, ArrayIndex_None, &zero);
    frame.SetLine(7);
    Variable_WriteOnTarget(ObjectIndex_DialogSystem, var_current_char.id, ArrayIndex_None, &zero);
    frame.SetLine(8);
    Variable_WriteOnTarget(ObjectIndex_DialogSystem, var_dialog_spr.id, ArrayIndex_None, sprite);
    frame.SetLine(9);
    Variable_WriteOnTarget(ObjectIndex_DialogSystem, var_is_visible.id, ArrayIndex_None, &truth);
    return result;
}
