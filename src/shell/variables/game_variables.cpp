/*
 * Answers and sets the builtin variables of the running game through static tables that pair a
 * name with a getter and, where assignment is allowed, a setter. A getter writes into the result
 * value it is given, while a setter reads the value the script assigned and returns false only
 * after raising a script error. The values themselves live elsewhere, mainly in RunVariables,
 * CurrentRoom, ScriptErrors and the input module, so code that touches the room first checks that
 * there is one. GameVariables_Register hands the tables over in a fixed order.
 */
#include "shell/variables/game_variables.h"

#include "audio/engine/audio_bus.h"
#include "audio/layer/audio_bus.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/script_arguments.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/runner_state.h"
#include "core/text/shared_text.h"
#include "core/values/folder_result.h"
#include "core/values/value_copy.h"
#include "draw/text/font_texture_page.h"
#include "draw/views/room_mouse.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/textures/surfaces.h"
#include "io/os/temp_folder.h"
#include "io/sandbox/sandbox_folders.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/object_definition.h"
#include "shell/events/event_context.h"
#include "shell/events/event_dispatch.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/game_speed_timer.h"
#include "shell/frame/room_change.h"
#include "shell/frame/room_commands.h"
#include "shell/input/input_state.h"
#include "shell/rollback/rollback_builtins.h"
#include "shell/startup/run_state.h"
#include "shell/variables/platform_variables.h"
#include "shell/variables/room_view_variables.h"
#include "shell/variables/variable_conversions.h"
#include "shell/variables/variable_registration.h"
#include "stdlib/dates/date_builtins.h"
#include "stdlib/text/utf8_text.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// Subtypes passed with EventType_Other by SetLives and SetHealth when their counter runs out.
constexpr int32_t OtherEvent_NoMoreLives = 6;
constexpr int32_t OtherEvent_NoMoreHealth = 9;

// Returns true so that a getter can answer and report success in one statement.
bool AnswerVariableText(RValue* result, const char* text)
{
    RValueInitString(result, text);
    return true;
}

bool AnswerFolder(RValue* result, const char* path)
{
    *result = RValue_Real(0);
    // The result was made a plain number first, so this call does not meet whatever the caller's
    // slot held before.
    SetFolderResult(result, path);
    return true;
}

// A string's text, and the empty text for any other kind: the text of a number is no record.
std::string StringTextOrEmpty(const RValue* value)
{
    if (RValueKind(value) != ValueKind_String) return {};
    const char* text = RValueStringText(value);
    // Building a std::string from a null pointer is undefined behaviour, so a string value without
    // text becomes the empty text here.
    return text != nullptr ? text : "";
}

// The room and transition setters read the payload as a double without converting it, so a
// string gives its record's bits. The integer kinds hold integers there, which would read as a
// denormal and always mean 0: those give their number.
double PayloadAsDouble(const RValue* value)
{
    // An Int64 holding 3 has the bits of a double near 1.5e-323, which nearbyint turns into 0;
    // going through RValueToReal gives 3.0 instead.
    switch (RValueKind(value)) {
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Bool: return RValueToReal(value);
    default: return value->real;
    }
}

bool SetRoom(CInstance*, int32_t, RValue* value)
{
    // With the default rounding mode nearbyint sends halves to the even neighbour, so 2.5 asks for
    // room 2 and 3.5 for room 4.
    Command_RoomGoto(TruncateToInt32(std::nearbyint(PayloadAsDouble(value))));
    return true;
}

bool SetTransitionKind(CInstance*, int32_t, RValue* value)
{
    // Room transitions are not carried out: the kind is stored and then always set back to 0.
    TransitionKind = TruncateToInt32(std::nearbyint(value->real));
    // Printed on every assignment, even one of 0, because the value is not looked at.
    DebugConsolePrintf(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    TransitionKind = 0;
    return true;
}

// The event is raised only when the count crosses from above 0 to below 1. Going from 1 to 0
// raises it; going from 3 to 2, or setting 0 again, does not.
bool SetLives(CInstance*, int32_t, RValue* value)
{
    const double old = RunVariables.lives;
    // Stored before the event runs, so that its handlers read the new count and can themselves
    // assign lives again without being overwritten afterwards.
    RunVariables.lives = RoundedValue(value);
    if (old > 0 && RunVariables.lives < 1) PerformEventAllInstances(EventType_Other, OtherEvent_NoMoreLives);
    return true;
}

// Works like SetLives, but health keeps its fraction, so the test is against 0 rather than 1. A
// drop from 5 to 0.4 raises nothing, a drop from 5 to -3 raises the event, and a further drop from
// -3 is silent because the old value was not above 0.
bool SetHealth(CInstance*, int32_t, RValue* value)
{
    const double old = RunVariables.health;
    RunVariables.health = RValueToReal(value);
    if (old > 0 && RunVariables.health <= 0) PerformEventAllInstances(EventType_Other, OtherEvent_NoMoreHealth);
    return true;
}

// Finds the instance by walking the room's active list along depthNext, so the cost grows with the
// index and a script loop over the whole room takes quadratic time. Without a room, or with an
// index outside 0 to count - 1, the answer is Target_Noone.
bool GetInstanceId(CInstance*, int32_t index, RValue* result)
{
    if (CurrentRoom == nullptr || index < 0 || index >= CurrentRoom->activeInstances.count)
        return AnswerReal(result, Target_Noone);
    CInstance* instance = CurrentRoom->activeInstances.first;
    // The null test ends the walk if the chain is shorter than its count says; the answer is then
    // Target_Noone as well.
    for (int32_t step = 0; step < index && instance != nullptr; ++step) instance = instance->depthNext;
    return AnswerReal(result, instance != nullptr ? instance->id : Target_Noone);
}

// The table entry picks the field at compile time, so width and height share one body and still
// give plain function pointers. Without a room the answer is -1.
template <int32_t CRoom::*Field>
bool GetRoomSize(CInstance*, int32_t, RValue* result)
{
    return AnswerReal(result, CurrentRoom != nullptr ? CurrentRoom->*Field : -1);
}

// Without a room the assignment is dropped but still reported as done, so the script carries on.
template <int32_t CRoom::*Field>
bool SetRoomSize(CInstance*, int32_t, RValue* value)
{
    if (CurrentRoom != nullptr) CurrentRoom->*Field = RoundedInt32(value);
    return true;
}

// The room owns its caption as a memory manager string. A value that is not a string leaves the
// pointer null, which the room_caption getter answers as empty text.
bool SetRoomCaption(CInstance*, int32_t, RValue* value)
{
    if (CurrentRoom == nullptr) return true;
    MemoryManager_Free(CurrentRoom->caption);
    // Cleared straight after the free, because for a value that is not a string nothing below
    // replaces the pointer and it would be left dangling.
    CurrentRoom->caption = nullptr;
    if (RValueKind(value) == ValueKind_String)
        CurrentRoom->caption = MemoryManager_StrDup(StringTextOrEmpty(value).c_str());
    return true;
}

// The speed has two homes: the GameSpeed timer under NewRuntime and the room's own field
// otherwise. This getter and SetRoomSpeed must choose by the same flag, or a script would read
// back a speed it did not set.
bool GetRoomSpeed(CInstance*, int32_t, RValue* result)
{
    if (NewRuntime) return AnswerReal(result, GameSpeed.GetFPS());
    return AnswerReal(result, CurrentRoom != nullptr ? CurrentRoom->speed : 0);
}

bool SetRoomSpeed(CInstance*, int32_t, RValue* value)
{
    // Tested before either home is written, so a refused value leaves the old speed in force.
    if (RoundedValue(value) <= 0) {
        ScriptError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (NewRuntime) {
        GameSpeed.SetFPS(RValueToReal(value));
    } else if (CurrentRoom != nullptr) {
        CurrentRoom->speed = TruncatedInt32(value);
    }
    return true;
}

bool GetKeyboardLastChar(CInstance*, int32_t, RValue* result)
{
    // One character takes at most 4 bytes in UTF-8, so 8 leave room for the terminator.
    char text[8] = {};
    char* cursor = text;
    // The cursor is passed by address so that it ends up behind the encoded bytes, where the
    // terminator goes. For code point 0xE9 the bytes are C3 A9 and the zero lands at index 2.
    UTF8_Encode(&cursor, IO_GetLastChar());
    *cursor = '\0';
    return AnswerVariableText(result, text);
}

// A value that is not a string is ignored. An empty string passes 0, since indexing a std::string
// at its length gives the terminator.
bool SetKeyboardLastChar(CInstance*, int32_t, RValue* value)
{
    // Only the first byte is kept, even of a character that takes more.
    if (RValueKind(value) == ValueKind_String) IO_SetLastChar(static_cast<int8_t>(StringTextOrEmpty(value)[0]));
    return true;
}

// A number is not turned into text: assigning 12 passes null, not "12".
bool SetKeyboardString(CInstance*, int32_t, RValue* value)
{
    if (RValueKind(value) != ValueKind_String) {
        IO_SetKeyboardString(nullptr);
        return true;
    }
    // The text belongs to a temporary that ends with this statement, so the pointer must not be
    // kept beyond the call.
    IO_SetKeyboardString(StringTextOrEmpty(value).c_str());
    return true;
}

// Taking the flag as a template argument gives each variable its own plain function without any
// captured state, which is what the table needs.
template <bool RunState::*Flag>
bool GetShowFlag(CInstance*, int32_t, RValue* result)
{
    return AnswerReal(result, RunVariables.*Flag ? 1 : 0);
}

// The stored flag is true only for a number that rounds to 1 or more, so a negative number clears
// it, unlike a test for non-zero.
template <bool RunState::*Flag>
bool SetShowFlag(CInstance*, int32_t, RValue* value)
{
    RunVariables.*Flag = RoundedAtLeastOne(value);
    return true;
}

// Besides the flag, this records that a script has assigned show_score at all, whichever value it
// gave; showScore alone cannot tell a starting value from a chosen one.
bool SetShowScore(CInstance* self, int32_t index, RValue* value)
{
    RunVariables.scoreShownSet = true;
    return SetShowFlag<&RunState::showScore>(self, index, value);
}

// RunVariables keeps a caption that was never set apart from one set to empty text, but a script
// reads both as empty.
template <std::optional<std::string> RunState::*Caption>
bool GetCaption(CInstance*, int32_t, RValue* result)
{
    const std::optional<std::string>& caption = RunVariables.*Caption;
    return AnswerVariableText(result, caption ? caption->c_str() : "");
}

// After any assignment the optional holds a value: a number stores empty text and does not return
// the caption to its unset state.
template <std::optional<std::string> RunState::*Caption>
bool SetCaption(CInstance*, int32_t, RValue* value)
{
    RunVariables.*Caption = StringTextOrEmpty(value);
    return true;
}

// The current date and time in the timezone the date builtins select.
template <int std::tm::*Field, int Offset>
bool GetCalendar(CInstance*, int32_t, RValue* result)
{
    // Offset turns the C library's counting into calendar numbers: tm_year counts from 1900, so
    // 124 answers 2024, and tm_mon counts from 0, so 0 answers 1. Weekdays need none and start
    // with 0 for Sunday. Each read asks for the time again, so a script that reads several parts
    // around midnight can get them from different days.
    return AnswerReal(result, Date_CurrentTm().*Field + Offset);
}

// Any kind but a string, such as a slot that has not yet received a message, reads as empty text,
// so scripts can rely on getting a string.
bool GetErrorLast(CInstance*, int32_t, RValue* result)
{
    if (RValueKind(&ScriptErrors.lastError) != ValueKind_String) return AnswerVariableText(result, "");
    RValueSet(result, &ScriptErrors.lastError);
    return true;
}

// Whatever is assigned, lastError holds a string afterwards; a number is replaced by empty text
// rather than converted.
bool SetErrorLast(CInstance*, int32_t, RValue* value)
{
    if (RValueKind(value) == ValueKind_String) {
        RValueSet(&ScriptErrors.lastError, value);
        return true;
    }
    RValueSetString(&ScriptErrors.lastError, "");
    return true;
}

// Takes ownership of ownedPath, which must come from the memory manager. It is freed last because
// AnswerFolder still reads it.
bool GetFolder(RValue* result, char* ownedPath)
{
    AnswerFolder(result, ownedPath);
    MemoryManager_Free(ownedPath);
    return true;
}

// Stands in the setter's place for variables that have no assignment.
constexpr BuiltinVarSetter ReadOnly = nullptr;

// The getters run at each read, so argument_count follows the script call in progress although it
// sits among the constants.
const VariableEntry ConstantVariables[] = {
    {"argument_count", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, ScriptArguments.count); }, ReadOnly},
    {"debug_mode", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, LoadedGameHeader.debuggingDisabled ? 0 : 1); },
     ReadOnly},
    {"pointer_invalid",
     [](CInstance*, int32_t, RValue* r) {
         *r = RValue{.i64 = -1, .flags = 0, .kind = ValueKind_Ptr};
         return true;
     },
     ReadOnly},
    {"pointer_null",
     [](CInstance*, int32_t, RValue* r) {
         *r = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Ptr};
         return true;
     },
     ReadOnly},
    {"undefined",
     [](CInstance*, int32_t, RValue* r) {
         *r = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
         return true;
     },
     ReadOnly},
    {"NaN",
     [](CInstance*, int32_t, RValue* r) {
         *r = RValue{.i64 = 0x7FF8000000000000, .flags = 0, .kind = ValueKind_Number};
         // The bits stored above are a quiet NaN: the exponent is all ones and the top mantissa
         // bit is set. Writing them as an integer fixes the exact pattern.
         return true;
     },
     ReadOnly},
    {"infinity", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, HUGE_VAL); }, ReadOnly},
};

// Most entries here are lambdas without captures, which convert to plain function pointers; one
// that captured anything would not fit the table. transition_steps reads as 0 and has a setter
// that drops the value, so assigning it is accepted without effect.
const VariableEntry RoomAndGameVariables[] = {
    {"room", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, CurrentRoomIndex); }, SetRoom},
    {"room_first", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, Room_First()); }, ReadOnly},
    {"room_last", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, Room_Last()); }, ReadOnly},
    {"transition_kind", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, TransitionKind); }, SetTransitionKind},
    {"transition_steps", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, 0); },
     [](CInstance*, int32_t, RValue*) { return true; }},
    {"score", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, RunVariables.score); },
     [](CInstance*, int32_t, RValue* v) {
         // Unlike lives and health, a change of score raises no event.
         RunVariables.score = RoundedValue(v);
         return true;
     }},
    {"lives", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, RunVariables.lives); }, SetLives},
    {"health", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, RunVariables.health); }, SetHealth},
    {"game_id", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, LoadedGameHeader.gameIdWords[0]); }, ReadOnly},
    {"game_display_name", [](CInstance*, int32_t, RValue* r) { return AnswerVariableText(r, LoadedGameHeader.displayName); },
     ReadOnly},
    {"game_project_name", [](CInstance*, int32_t, RValue* r) { return AnswerVariableText(r, LoadedGameHeader.projectName); },
     ReadOnly},
    {"game_save_id", [](CInstance*, int32_t, RValue* r) { return AnswerFolder(r, GetSavePrePend().c_str()); }, ReadOnly},
    {"working_directory",
     [](CInstance*, int32_t, RValue* r) {
         // Empty until Variable_SetWorkingDirectory has run in this run. The temporary string
         // lives to the end of the statement, so its text outlasts the call.
         return AnswerFolder(r, RunVariables.workingDirectory.value_or("").c_str());
     },
     ReadOnly},
    {"temp_directory", [](CInstance*, int32_t, RValue* r) { return GetFolder(r, TempDirectory_Get()); }, ReadOnly},
    {"program_directory",
     [](CInstance*, int32_t, RValue* r) {
         // For an executable /opt/game/runner the path passed on is /opt/game, without the closing
         // separator that the stored working directory keeps.
         return AnswerFolder(r, std::filesystem::path(ExecutablePath()).parent_path().string().c_str());
     },
     ReadOnly},
    {"instance_count",
     [](CInstance*, int32_t, RValue* r) {
         // The -1 without a room stays distinct from the 0 of an empty room.
         return AnswerReal(r, CurrentRoom != nullptr ? CurrentRoom->activeInstances.count : -1);
     },
     ReadOnly},
    {"instance_id", GetInstanceId, ReadOnly},
    {"room_width", GetRoomSize<&CRoom::width>, SetRoomSize<&CRoom::width>},
    {"room_height", GetRoomSize<&CRoom::height>, SetRoomSize<&CRoom::height>},
    {"room_caption",
     [](CInstance*, int32_t, RValue* r) {
         return AnswerVariableText(r, CurrentRoom != nullptr && CurrentRoom->caption != nullptr ? CurrentRoom->caption : "");
     },
     SetRoomCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    {"room_persistent",
     [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, CurrentRoom != nullptr ? CurrentRoom->persistent : -1); },
     [](CInstance*, int32_t, RValue* v) {
         if (CurrentRoom != nullptr) CurrentRoom->persistent = RoundedAtLeastOne(v);
         return true;
     }},
};

// The key, button and text setters write to the same input module their getters read, so no copy
// is kept here that could fall out of step.
const VariableEntry InputVariables[] = {
    {"mouse_x", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, GR_GetMouseRoomX(0)); }, ReadOnly},
    {"mouse_y", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, GR_GetMouseRoomY(0)); }, ReadOnly},
    {"mouse_button", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, IO_GetMouseButton(0)); },
     [](CInstance*, int32_t, RValue* v) {
         // Both parameters take integers, so swapping them would still compile: the button comes
         // first, then the same 0 the getter passes.
         IO_SetMouseButton(RoundedInt32(v), 0);
         return true;
     }},
    {"mouse_lastbutton", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, IO_GetLastMouseButton(0)); },
     [](CInstance*, int32_t, RValue* v) {
         IO_SetLastMouseButton(RoundedInt32(v), 0);
         return true;
     }},
    {"keyboard_key", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, IO_GetKey()); },
     [](CInstance*, int32_t, RValue* v) {
         IO_SetKey(RoundedInt32(v));
         return true;
     }},
    {"keyboard_lastkey", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, IO_GetLastKey()); },
     [](CInstance*, int32_t, RValue* v) {
         IO_SetLastKey(RoundedInt32(v));
         return true;
     }},
    {"keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar},
    {"keyboard_string", [](CInstance*, int32_t, RValue* r) { return AnswerVariableText(r, IO_GetKeyboardString()); },
     SetKeyboardString},
    {"cursor_sprite", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, RunVariables.cursorSprite); },
     [](CInstance*, int32_t, RValue* v) {
         // Stored as it comes; an index that names no sprite is not refused here.
         RunVariables.cursorSprite = RoundedInt32(v);
         return true;
     }},
    {"show_score", GetShowFlag<&RunState::showScore>, SetShowScore},
    {"show_lives", GetShowFlag<&RunState::showLives>, SetShowFlag<&RunState::showLives>},
    {"show_health", GetShowFlag<&RunState::showHealth>, SetShowFlag<&RunState::showHealth>},
    {"caption_score", GetCaption<&RunState::captionScore>, SetCaption<&RunState::captionScore>},
    {"caption_lives", GetCaption<&RunState::captionLives>, SetCaption<&RunState::captionLives>},
    {"caption_health", GetCaption<&RunState::captionHealth>, SetCaption<&RunState::captionHealth>},
};

// The event entries read CurrentEvent at the moment of the read, so their answers change as one
// event gives way to another.
const VariableEntry TimeAndEventVariables[] = {
    {"fps", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, FrameTimes.fps); }, ReadOnly},
    {"fps_real", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, FpsReal); }, ReadOnly},
    {"current_time", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, double(MicrosecondClock() / 1000)); },
     ReadOnly},
    {"current_year", GetCalendar<&std::tm::tm_year, 1900>, ReadOnly},
    {"current_month", GetCalendar<&std::tm::tm_mon, 1>, ReadOnly},
    {"current_day", GetCalendar<&std::tm::tm_mday, 0>, ReadOnly},
    {"current_weekday", GetCalendar<&std::tm::tm_wday, 0>, ReadOnly},
    {"current_hour", GetCalendar<&std::tm::tm_hour, 0>, ReadOnly},
    {"current_minute", GetCalendar<&std::tm::tm_min, 0>, ReadOnly},
    {"current_second", GetCalendar<&std::tm::tm_sec, 0>, ReadOnly},
    {"event_type", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, CurrentEvent.type); }, ReadOnly},
    {"event_number", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, CurrentEvent.subtype); }, ReadOnly},
    {"event_object", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, CurrentEvent.object); }, ReadOnly},
    {"event_action", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, CurrentEvent.actionIndex); }, ReadOnly},
    {"error_occurred", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, ScriptErrors.occurred ? 1 : 0); },
     [](CInstance*, int32_t, RValue* v) {
         ScriptErrors.occurred = v->real >= 0.5;
         return true;
     }},
    {"error_last", GetErrorLast, SetErrorLast},
    {"application_surface", [](CInstance*, int32_t, RValue* r) { return AnswerReal(r, ApplicationSurfaceId); },
     ReadOnly},
    {"font_texture_page_size",
     [](CInstance*, int32_t, RValue* r) {
         *r = RValue{.i64 = FontTexturePageSize, .flags = 0, .kind = ValueKind_Int64};
         // Answered as an Int64, where most numbers in these tables are answered as reals.
         return true;
     },
     [](CInstance*, int32_t, RValue* v) {
         // ArgInt32 expects an argument list; the single value serves as a list of one, with 0 as
         // its index.
         FontTexturePageSize = ArgInt32(v, 0);
         return true;
     }},
    {"audio_bus_main",
     [](CInstance*, int32_t, RValue* r) {
         *r = AudioBus_Value(zorove_al::AudioBusManager::GetMainBus());
         return true;
     },
     ReadOnly},
};

}  // namespace

// Registration order is part of the contract: a variable added in the middle moves those behind
// it.
void GameVariables_Register()
{
    RegisterVariables(ConstantVariables);
    RegisterVariables(RoomAndGameVariables);
    // Has to stay between room_persistent, the last entry above, and mouse_x, the first entry
    // below.
    RoomViewVariables_Register();
    RegisterVariables(InputVariables);
    RegisterVariables(TimeAndEventVariables);
    PlatformVariables_Register();
    RollbackVariables_Register();
}

void Variable_SetWorkingDirectory(const char* dataFilePath)
{
    std::optional<std::string>& folder = RunVariables.workingDirectory;
    // Tests whether a folder was recorded, not whether it has text, so even an empty one from the
    // first call blocks later calls.
    if (folder) return;
    const std::string path = dataFilePath;
    size_t end = path.rfind('/');
    // Backslashes count only when there is no slash at all: C:\games/data.win gives C:\games/.
    if (end == std::string::npos) end = path.rfind('\\');
    // The closing separator is kept. In /home/game/data.win the last slash is at 10, so the first
    // 11 characters, /home/game/, are stored. A bare file name stores empty text.
    folder = end == std::string::npos ? std::string() : path.substr(0, end + 1);
    if (folder->empty()) return;
    // The parentheses matter: they make 73 copies of the character, while braces would make a
    // string of two characters.
    const std::string rule(73, '#');
    DebugConsolePrintf("%s\n####!!!!$$$$$$ pwd - %s\n%s\n", rule.c_str(), folder->c_str(), rule.c_str());
}
