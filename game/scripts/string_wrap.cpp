/*
 * Wraps text greedily to a measured width: it grows a prefix one character at a time and, once the
 * prefix is too wide, cuts after the last space seen. The cut line goes to the output with a line
 * feed, and the scan starts again on what is left of the text. What remains at the end is added
 * without a line feed.
 */
#include "game/scripts/scripts.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/statements.h"

namespace {

const RValue empty = ConstString("");
const RValue lineFeed = ConstString("\n");
// The only character at which a line may be cut; a tab or a hyphen is measured like a letter.
const RValue blank = ConstString(" ");

}  // namespace

// 1 function string_wrap(text, width) { ... }
RValue* vsl_GlobalScript_string_wrap(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_string_wrap", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_string_wrap, vsl_Script_string_wrap);
    return result;
}

// 1  function string_wrap(text, width) {
// 2      var result = "";
// 3      var last_space = -1;
// 4      var i = 1;
// 5      while (i <= string_length(text)) {
// 6          if (string_width(string_copy(text, 1, i)) > width && last_space != -1) {
// 7              result += string_copy(text, 1, last_space) + "\n";
// 8              text = string_copy(text, last_space + 1, string_length(text) - last_space);
// 9              i = 1;
// 10             last_space = -1;
// 11         }
// 12         if (string_char_at(text, i) == " ") last_space = i;
// 13         i += 1;
// 14     }
// 15     if (string_length(text) > 0) result += text;
// 16     return result;
// 17 }
RValue* vsl_Script_string_wrap(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** argv)
{
    CompiledFrame frame("vsl_Script_string_wrap", self);
    Script_GetStatics(script_string_wrap.id);
    SetUndefined(result);
    ScriptArgs args;
    ScriptArgs_Init(&args, argc, argv);
    RValue* text = args.pointers[0];
    const RValue* width = args.pointers[1];
    CompiledLocals<6> locals;
    RValue* wrapped = locals[0];
    RValue* lastSpace = locals[1];
    RValue* i = locals[2];
    RValue* length = locals[3];
    RValue* piece = locals[4];
    RValue* measured = locals[5];
    const RValue one = RValue_Real(1);
    // Character positions start at 1, so -1 can never be a real space.
    const RValue none = RValue_Real(-1);
    const RValue zero = RValue_Real(0);
    frame.SetLine(2);
    RValueAssign(wrapped, &empty);
    frame.SetLine(3);
    *lastSpace = none;
    frame.SetLine(4);
    *i = one;
    frame.SetLine(5);
    // The length is asked again on every pass, since a cut shortens the text while the loop runs.
    while (LessOrEqual(i, CallB(self, other, length, fn_string_length, *text))) {
        frame.SetLine(6);
        CallB(self, other, piece, fn_string_copy, *text, one, *i);
        // Without a space seen so far there is no cut, so a word wider than the limit stays whole
        // and runs over it.
        if (Greater(CallB(self, other, measured, fn_string_width, *piece), width) && !Equal(lastSpace, &none)) {
            frame.SetLine(7);
            // If five characters fit, "ab cd ef" is first too wide at i = 6 with lastSpace 3. "ab
            // " goes out, its space kept at the line's end, and the rest is 8 - 3 = 5 characters
            // from position 4: "cd ef".
            CallB(self, other, piece, fn_string_copy, *text, one, *lastSpace);
            RValueAddAssign(piece, &lineFeed);
            RValueAddAssign(wrapped, piece);
            frame.SetLine(8);
            RValue start = RValue_Real(lastSpace->real + 1);
            CallB(self, other, length, fn_string_length, *text);
            RValueSubAssign(length, lastSpace);
            CallB(self, other, piece, fn_string_copy, *text, start, *length);
            RValueAssign(text, piece);
            frame.SetLine(9);
            *i = one;
            frame.SetLine(10);
            *lastSpace = none;
        }
        frame.SetLine(12);
        // After a cut this tests character 1 of the shortened text in the same pass, so that
        // character is not skipped when i moves on to 2.
        if (Equal(CallB(self, other, piece, fn_string_char_at, *text, *i), &blank)) *lastSpace = *i;
        frame.SetLine(13);
        RValueAddAssignInt(i, 1);
    }
    frame.SetLine(15);
    if (Greater(CallB(self, other, length, fn_string_length, *text), &zero)) RValueAddAssign(wrapped, text);
    frame.SetLine(16);
    RValueAssign(result, wrapped);
    return result;
}
