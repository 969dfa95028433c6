/*
 * Gives scripts their functions for dialogs, high scores, keyboard and mouse.
 * Interaction_RegisterBuiltins enters the tables of name, handler and argument count; a handler
 * then reads its arguments by position and writes its answer into result. Key and button checks go
 * through CheckKeys and CheckButtons to the published input state, so they agree within a tick.
 * Modal message, question and text dialogs run inside RunBlocking, and their handlers clear the
 * input afterwards. The functions at the end offer the same checks to C++ callers.
 */
#include "shell/input/interaction_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/errors/message_box.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/main_window_state.h"
#include "core/runtime/message_pump.h"
#include "core/text/number_parse.h"
#include "core/text/shared_text.h"
#include "draw/text/text_draw.h"
#include "io/dialogs/dialogs.h"
#include "io/sandbox/file_sandbox.h"
#include "net/debugger/debugger_link.h"
#include "shell/input/gesture_settings.h"
#include "shell/input/high_score.h"
#include "shell/input/input_state.h"
#include "shell/input/win_input.h"

#include <string>

namespace {

constexpr int32_t DebugMessage_Dialog = 1;
// These limits repeat those of input_state.h and must stay in step with them: a smaller range here
// would hide keys or buttons, while a larger one only adds numbers for which the accessors answer
// false.
constexpr int32_t FirstMouseButton = 1;
constexpr int32_t LastMouseButton = 5;
constexpr int32_t KeyCount = 256;

// Set by device_mouse_dbclick_enable; nothing on this platform reads it.
bool DoubleClickEnabled = true;

// The pointer belongs to MainWindow.caption and holds only until the caption changes, so callers
// fetch it anew for each dialog.
const char* DialogCaption() { return MainWindow.caption.c_str(); }

using KeyState = bool (*)(int key);
using ButtonState = bool (*)(int button, int device);

// Key 0: no key has the state; 1: some key has it; 2 to 255: that key. Codes 0 and 1 count as keys.
bool CheckKeys(KeyState state, int32_t key)
{
    // With only key 65 held, key 1 scans up to 65 and gives true, key 0 gives false and key 65
    // gives true.
    if (key == 0 || key == 1) {
        bool any = false;
        for (int code = 0; code < KeyCount && !any; ++code) any = state(code);
        return key == 1 ? any : !any;
    }
    // The range check answers false for negative keys and for 256 and above.
    return key >= 0 && key < KeyCount && state(key);
}

// Here 0 asks for no button and -1 for any button, unlike CheckKeys, where 1 means any. With only
// button 2 down, -1 gives true, 0 gives false and 2 gives true. On a device outside 0 to 9 no
// button has the state, so 0 gives true.
bool CheckButtons(ButtonState state, int32_t button, int32_t device)
{
    if (button == 0 || button == -1) {
        bool any = false;
        for (int b = FirstMouseButton; b <= LastMouseButton && !any; ++b) any = state(b, device);
        return button == -1 ? any : !any;
    }
    return button >= FirstMouseButton && button <= LastMouseButton && state(button, device);
}

void AnswerTruth(RValue& result, bool truth) { result = RValue_Real(truth ? 1 : 0); }

// A null text, such as from a dialog without an answer, becomes the empty string, so the script
// still receives a string.
void AnswerInteractionText(RValue& result, const char* text) { RValueInitString(&result, text != nullptr ? text : ""); }

void QueueModalDialogMessage(const char* text)
{
    // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
    if (NewRuntime && !LoadedGameHeader.debuggingDisabled) DebugQueueMessage(DebugMessage_Dialog, "%s", text);
}

// A modal dialog blocks the main loop: a connected debugger is served from a thread meanwhile.
template <typename Dialog>
auto RunBlocking(Dialog dialog)
{
    // Asked once and kept, so that start and stop stay paired even if the debugger connects or
    // drops while the dialog is open.
    const bool debugger = Debugger_IsConnected();
    if (debugger) Debugger_StartDialogThread();
    // The answer is held in a variable so the thread can be stopped before returning; a dialog
    // callable therefore has to return a value.
    auto answer = dialog();
    if (debugger) Debugger_StopDialogThread();
    return answer;
}

void F_ShowMessage(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string text = ArgString(args, 0);
    // Queued before the dialog opens, as nothing after RunBlocking runs until the user has closed
    // it.
    QueueModalDialogMessage("Show modal dialog");
    RunBlocking([&] {
        ShowMessageUTF8(text.c_str());
        // A dummy value, because RunBlocking stores what the callable returns and cannot store
        // void.
        return true;
    });
    // A key or button held when the dialog opened may be released over the dialog, where the
    // game's window does not see it. Without the clear it could stay down for the game.
    IO_Clear();
}

void F_ShowQuestion(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string text = ArgString(args, 0);
    QueueModalDialogMessage("Show modal dialog");
    const bool yes = RunBlocking([&] { return Question_ShowModal(DialogCaption(), text.c_str()); });
    // Yes answers 1, and any other outcome 0.
    AnswerTruth(result, yes);
    IO_Clear();
}

void F_ShowMessageAsync(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Without RunBlocking there is no debugger thread here: the call hands back a number at once,
    // and the main loop goes on.
    result = RValue_Real(Message_ShowAsync(DialogCaption(), ArgString(args, 0)));
    IO_Clear();
}

void F_ShowQuestionAsync(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(Question_ShowAsync(DialogCaption(), ArgString(args, 0)));
    IO_Clear();
}

void F_ShowError(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string text = ArgString(args, 0);
    ArgBool(args, 1);  // the abort flag changes nothing
    ScriptErrorText(text.c_str());
    // Queued after the error text has been handed over, whereas show_message queues its line
    // first.
    if (NewRuntime && !LoadedGameHeader.debuggingDisabled) DebugQueueMessage(DebugMessage_Dialog, "Show error");
}

// Only a console line is left of this function, but it still clears the input like the dialogs do.
void F_ShowInfo(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    DebugConsolePrintf("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    DebugConsolePrintf("load_info(str) not supported\n");
    // The argument is not read, and the answer is 0 whatever it was.
    result = RValue_Real(0);
}

// The modal input dialog's answer: a new memory-manager text, or null without one.
char* AskForText(RValue* args)
{
    const std::string prompt = ArgString(args, 0);
    const std::string defaultText = ArgString(args, 1);
    // Stays null unless the dialog stores a text. The callers test this pointer, not the dialog's
    // return value, and own the text: they must release it with MemoryManager_Free.
    char* answer = nullptr;
    RunBlocking([&] { return InputQuery_ShowModal(DialogCaption(), prompt.c_str(), defaultText.c_str(), &answer); });
    return answer;
}

// Without an answer, result is left as the caller passed it. The input is cleared in either case.
void F_GetInteger(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    char* answer = AskForText(args);
    if (answer != nullptr) {
        // Read without the locale, whose decimal separator may not be '.'.
        double number = 0;
        // The return value is not looked at; number starts at 0 for the case that nothing is
        // stored. The value stays a real, so an answer of 2.5 gives 2.5 and is not cut to a whole
        // number.
        ParseDouble(answer, &number);
        result = RValue_Real(number);
        MemoryManager_Free(answer);
    }
    IO_Clear();
}

void F_GetString(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    char* answer = AskForText(args);
    // The result has to be made before the next line frees the answer.
    AnswerInteractionText(result, answer);
    MemoryManager_Free(answer);
    IO_Clear();
}

// Registered for both get_integer_async and get_string_async. The call is the same for both, so
// the dialog is not told which kind of answer the script expects.
void F_GetAsyncInput(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string prompt = ArgString(args, 0);
    result = RValue_Real(InputQuery_ShowAsync(DialogCaption(), prompt.c_str(), ArgString(args, 1)));
}

void F_GetLoginAsync(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string userName = ArgString(args, 0);
    result = RValue_Real(Login_ShowAsync(userName.c_str(), ArgString(args, 1)));
}

using FileDialog = const char* (*)(const char* filter, const char* name, const char* folder, const char* title);

// A chosen file joins the allow-list of its dialog's kind, so the game may then open it.
void AnswerFileName(RValue& result, FileDialog dialog, FileWhitelist list, int argc, RValue* args)
{
    const std::string filter = ArgString(args, 0);
    const std::string name = ArgString(args, 1);
    // The plain functions are registered with two arguments and the _ext ones with four, so argc
    // must be tested before reading places 2 and 3.
    const std::string folder = argc > 2 ? ArgString(args, 2) : "";
    const std::string title = argc > 3 ? ArgString(args, 3) : "";
    // A missing folder or title goes to the dialog as null, which keeps it distinct from an empty
    // text given by the script. The strings above must live until the dialog returns, since it
    // receives only pointers into them.
    const char* chosen = dialog(filter.c_str(), name.c_str(), argc > 2 ? folder.c_str() : nullptr,
                                argc > 3 ? title.c_str() : nullptr);
    // Nothing is added when no file was chosen; the script then receives an empty string.
    if (chosen != nullptr) FileWhitelist_Add(list, chosen, false);
    AnswerInteractionText(result, chosen);
    IO_Clear();
}

// The open dialog adds to the read list and the save dialog to the write list, so choosing a file
// to open does not enter it for writing.
void F_GetOpenFilename(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    AnswerFileName(result, ShowOpenFileDialog, FileWhitelist_Read, argc, args);
}

void F_GetSaveFilename(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    AnswerFileName(result, ShowSaveFileDialog, FileWhitelist_Write, argc, args);
}

void F_HighscoreClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { HighScore_Init(); }

void F_HighscoreAdd(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string name = ArgString(args, 0);
    HighScore_Add(name.c_str(), ArgInt32(args, 1));
}

void F_HighscoreValue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(HighScore_GetScore(ArgInt32(args, 0)));
}

void F_HighscoreName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    AnswerInteractionText(result, HighScore_GetName(ArgInt32(args, 0)).c_str());
}

// Names from x1, scores ending at x2, one place per tenth of the height.
void F_DrawHighscore(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t x1 = ArgInt32(args, 0);
    const int32_t y1 = ArgInt32(args, 1);
    const int32_t x2 = ArgInt32(args, 2);
    const int32_t y2 = ArgInt32(args, 3);
    // The difference is taken in 64 bits because two far-apart int32_t values could overflow; a
    // tenth of it fits again. Division drops the fraction: from 10 to 215 the step is 205 / 10 =
    // 20, so the places stand at 10, 30 and so on to 190. With y2 above y1 the step is negative
    // and the list runs upwards.
    const auto step = static_cast<int32_t>((int64_t{y2} - y1) / HighScorePlaces);
    int32_t y = y1;
    // Places count from 1, the best position first in the drawing order. Since the step is rounded
    // towards zero, y never runs beyond y2.
    for (int32_t place = 1; place <= HighScorePlaces; ++place, y += step) {
        GR_Text_Draw(float(x1), float(y), HighScore_GetName(place).c_str(), -1, -1);
        const std::string score = std::to_string(HighScore_GetScore(place));
        // Text is placed by its left edge here, so the measured width is taken off x2: a score 42
        // wide ending at 300 starts at 258.
        GR_Text_Draw(float(x2) - GR_Text_Width(score.c_str(), -1, -1), float(y), score.c_str(), -1, -1);
    }
}

void F_KeyboardGetNumlock(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    AnswerTruth(result, WinInput_GetNumLock());
}

void F_KeyboardSetNumlock(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WinInput_SetNumLock(ArgBool(args, 0));
}

void F_KeyboardKeyPress(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WinInput_KeyPress(ArgInt32(args, 0));
}

void F_KeyboardKeyRelease(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    WinInput_KeyRelease(ArgInt32(args, 0));
}

void F_KeyboardSetMap(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The first argument is the key that arrives and the second the key it shall count as: 65 and
    // 37 make key 65 act as key 37. A first argument outside 0 to 255 is ignored.
    IO_SetKeyMap(ArgInt32(args, 0), ArgInt32(args, 1));
}

void F_KeyboardGetMap(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(IO_MapKey(ArgInt32(args, 0)));
}

void F_KeyboardUnsetMap(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { IO_ResetKeyMap(); }

// The accessor is a template argument, so each instance is a plain function that fits the table,
// and the down, pressed and released checks share one body.
template <KeyState State>
void F_KeyboardCheck(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    AnswerTruth(result, CheckKeys(State, ArgInt32(args, 0)));
}

// Asks WinInput instead of the published state and skips CheckKeys, so 0 and 1 do not get their
// meaning of no key and any key from this file.
void F_KeyboardCheckDirect(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    AnswerTruth(result, WinInput_KeyDirect(ArgInt32(args, 0)));
}

// Scripts' plain mouse functions concern device 0; other devices are reached by calling the Mouse_
// functions with a device number.
template <void (*Check)(RValue&, int32_t, int32_t)>
void F_MouseCheck(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Check(result, ArgInt32(args, 0), 0);
}

void F_MouseWheelUp(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { AnswerTruth(result, IO_WheelUp(0)); }
void F_MouseWheelDown(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { AnswerTruth(result, IO_WheelDown(0)); }

// Leaves result untouched. Its entries keep the names known, so a script that calls them still
// finds a function.
void F_NoEffect(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

// The clears first take in what the window has pending, so that it is cleared too.
void F_KeyboardClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Pumping has to come first: a key message still waiting in the queue would otherwise arrive
    // after the clear and show up in a later frame.
    PumpMessages();
    IO_ClearKey(ArgInt32(args, 0));
}

void F_MouseClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    PumpMessages();
    const int32_t button = ArgInt32(args, 0);
    // -1 means all five buttons, as in the checks. Other numbers outside 1 to 5, 0 included, fall
    // to the range check of IO_ClearMouseButton and do nothing.
    if (button != -1) {
        IO_ClearMouseButton(button, 0);
        return;
    }
    for (int b = FirstMouseButton; b <= LastMouseButton; ++b) IO_ClearMouseButton(b, 0);
}

void F_IoClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    PumpMessages();
    IO_Clear();
}

void F_DeviceMouseDbclickEnable(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DoubleClickEnabled = ArgBool(args, 0);
}

// One row per script name. The handler trusts the count for its argument places, so a changed
// count needs a look at the places the handler reads.
struct InteractionBuiltinEntry {
    const char* name;
    BuiltinFn function;
    int32_t argumentCount;
};

// Several names may share a handler: the _ext rows differ from the plain ones only in their
// argument count, which the handler sees as argc.
const InteractionBuiltinEntry DialogAndScoreBuiltins[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetAsyncInput, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetAsyncInput, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_open_filename_ext", F_GetOpenFilename, 4},
    {"get_save_filename_ext", F_GetSaveFilename, 4},
};

// The templates are instantiated here, one per accessor or check; a new kind of check needs only a
// row with its function.
const InteractionBuiltinEntry KeyAndMouseBuiltins[] = {
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck<IO_KeyDown>, 1},
    {"keyboard_check_pressed", F_KeyboardCheck<IO_KeyPressed>, 1},
    {"keyboard_check_released", F_KeyboardCheck<IO_KeyReleased>, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheck<Mouse_CheckButton>, 1},
    {"mouse_check_button_pressed", F_MouseCheck<Mouse_CheckButtonPressed>, 1},
    {"mouse_check_button_released", F_MouseCheck<Mouse_CheckButtonReleased>, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
};

const InteractionBuiltinEntry VirtualKeyboardBuiltins[] = {
    {"keyboard_virtual_show", F_NoEffect, 4},
    {"keyboard_virtual_hide", F_NoEffect, 0},
    {"keyboard_virtual_status", F_NoEffect, 0},
    {"keyboard_virtual_height", F_NoEffect, 0},
};

const InteractionBuiltinEntry ClearBuiltins[] = {
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 1},
    {"browser_input_capture", F_NoEffect, 1},
};

// Taking the array by reference lets the compiler deduce its length, so a row added to a table is
// registered without a count to update.
template <size_t Count>
void RegisterBuiltins(const InteractionBuiltinEntry (&entries)[Count])
{
    for (const InteractionBuiltinEntry& entry : entries) Builtin_Register(entry.name, entry.function, entry.argumentCount);
}

}  // namespace

void Interaction_RegisterBuiltins()
{
    // Gives the dialogs a title until something else sets the caption. Running the registration
    // again would put this text back.
    MainWindow.caption = "Made with Vellum";
    RegisterBuiltins(DialogAndScoreBuiltins);
    RegisterBuiltins(KeyAndMouseBuiltins);
    // NewRuntime is read at this moment, so it must be settled before registration; a later change
    // neither adds nor removes these names.
    if (NewRuntime) RegisterBuiltins(VirtualKeyboardBuiltins);
    RegisterBuiltins(ClearBuiltins);
    if (NewRuntime) Gesture_RegisterBuiltins();
}

// Unlike the script function, this takes the device, 0 for the mouse and 1 to 9 for touch
// contacts. The special buttons 0 and -1 work for each of them.
void Mouse_CheckButton(RValue& result, int32_t button, int32_t device)
{
    AnswerTruth(result, CheckButtons(IO_ButtonDown, button, device));
}

void Mouse_CheckButtonPressed(RValue& result, int32_t button, int32_t device)
{
    AnswerTruth(result, CheckButtons(IO_ButtonPressed, button, device));
}

void Mouse_CheckButtonReleased(RValue& result, int32_t button, int32_t device)
{
    AnswerTruth(result, CheckButtons(IO_ButtonReleased, button, device));
}

// Keeps the script meaning of the codes: 0 asks whether no key is down and 1 whether any is.
bool Keyboard_Check(int32_t key) { return CheckKeys(IO_KeyDown, key); }

// Calls the script function itself, so both give the same answer. The key travels as a real, which
// holds every 32-bit integer exactly.
bool Keyboard_CheckDirect(int32_t key)
{
    // Starts as undefined, so that a handler that wrote no answer would count as false in the test
    // below, without its real field being read.
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValue argument = RValue_Real(key);
    F_KeyboardCheckDirect(result, nullptr, nullptr, 1, &argument);
    return RValueKind(&result) != ValueKind_Undefined && result.real != 0;
}
