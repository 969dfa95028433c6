/*
 * Gives scripts access to gamepads: their state, settings, vibration and button mappings. A
 * builtin that works on one pad takes the slot number as its first argument, looks the pad up and
 * gives a neutral answer or does nothing when the slot has none. Button and axis numbers from
 * scripts are first translated for the slot, then asked of the pad. Gamepad_RegisterBuiltins
 * enters the whole table, fills the shared mapping database on its first call and then loads
 * XInput.
 */
#include "shell/input/gamepad_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "platform/system/environment.h"
#include "shell/input/gamepad_device.h"
#include "shell/input/gamepad_devices.h"

#include <cstring>
#include <string>

namespace {

using Builtin = void (*)(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*);

void AnswerText(RValue& result, const std::string& text) { RValueInitString(&result, text.c_str()); }
// The truth is stored as a real, 1.0 or 0.0, under the bool kind. The yes-or-no queries below
// answer with a plain real instead.
void AnswerBool(RValue& result, bool truth) { result = RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool}; }

// May give null, so each caller tests the pointer before using it.
GamepadDevice* SlotArgument(const RValue* args) { return Gamepads_Slot(ArgInt32(args, 0)); }

// Once a run: the controller back end could not be started.
void Gamepad_WarnUnsupported()
{
    static bool warned = false;
    // Support is tested on each call, and the flag is set only when the message is really printed.
    if (Gamepad_IsSupported() || warned) return;
    warned = true;
    DebugConsolePrintf("!!!!! %s not found. Gamepad support disabled", "SDL game controller support");
}

void F_GamepadIsSupported(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(Gamepad_IsSupported() ? 1 : 0);
}

void F_GamepadGetDeviceCount(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(Gamepads_Count());
}

void F_GamepadIsConnected(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const GamepadDevice* pad = SlotArgument(args);
    // An empty slot and a pad that is not connected both answer 0; the null test has to come
    // first.
    result = RValue_Real(pad != nullptr && pad->Connected() ? 1 : 0);
}

void F_GamepadGetDescription(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const GamepadDevice* pad = SlotArgument(args);
    // An empty slot gives an empty text, not an error.
    AnswerText(result, pad != nullptr ? pad->Description() : std::string());
}

void F_GamepadGetButtonThreshold(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const GamepadDevice* pad = SlotArgument(args);
    result = RValue_Real(pad != nullptr ? pad->Threshold() : 0.0);
}

void F_GamepadSetButtonThreshold(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GamepadDevice* pad = SlotArgument(args);
    // Read before the test for a pad, so a bad argument is reported even when the slot is empty.
    const float threshold = ArgFloat(args, 1);
    if (pad == nullptr) return;
    // Both ends, 0 and 1, are allowed. A value outside is reported and the pad keeps its earlier
    // threshold.
    if (threshold < 0.0f || threshold > 1.0f) {
        ScriptErrorText("Button threshold is outside the accepted range");
        return;
    }
    pad->SetThreshold(threshold);
}

void F_GamepadGetAxisDeadzone(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const GamepadDevice* pad = SlotArgument(args);
    result = RValue_Real(pad != nullptr ? pad->DeadZone() : 0.0);
}

void F_GamepadSetAxisDeadzone(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GamepadDevice* pad = SlotArgument(args);
    // The same order and the same range from 0 to 1 as for the button threshold.
    const float deadZone = ArgFloat(args, 1);
    if (pad == nullptr) return;
    if (deadZone < 0.0f || deadZone > 1.0f) {
        ScriptErrorText("Axis dead zone is outside the accepted range");
        return;
    }
    pad->SetDeadZone(deadZone);
}

// The pad's method is a template argument, not a runtime one, so each use is a plain function that
// fits the builtin signature. One body serves the button, axis and hat counts.
template <int (GamepadDevice::*Count)() const>
void F_GamepadCount(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const GamepadDevice* pad = SlotArgument(args);
    result = RValue_Real(pad != nullptr ? (pad->*Count)() : 0);
}

// One body for the held, pressed and released checks; the table picks the pad's method for each.
template <bool (GamepadDevice::*Check)(int32_t) const>
void F_GamepadButtonCheck(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Gamepad_WarnUnsupported();
    const int32_t slot = ArgInt32(args, 0);
    const GamepadDevice* pad = Gamepads_Slot(slot);
    // The translation depends on the slot, so the slot number is kept and not just the pad. It
    // runs before the null test, so the button argument is read for an empty slot too.
    const int32_t code = Gamepad_MapButtonConstant(slot, ArgInt32(args, 1));
    result = RValue_Real(pad != nullptr && (pad->*Check)(code) ? 1 : 0);
}

void F_GamepadButtonValue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Gamepad_WarnUnsupported();
    const int32_t slot = ArgInt32(args, 0);
    const GamepadDevice* pad = Gamepads_Slot(slot);
    const int32_t code = Gamepad_MapButtonConstant(slot, ArgInt32(args, 1));
    // Unlike the checks above, this gives the pad's own value for the button and not just 0 or 1.
    result = RValue_Real(pad != nullptr ? pad->ButtonValue(code) : 0.0);
}

void F_GamepadAxisValue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Gamepad_WarnUnsupported();
    const int32_t slot = ArgInt32(args, 0);
    const GamepadDevice* pad = Gamepads_Slot(slot);
    // Axes have a translation of their own; the one for buttons must not be used here.
    const int32_t code = Gamepad_MapAxisConstant(slot, ArgInt32(args, 1));
    result = RValue_Real(pad != nullptr ? pad->AxisValue(code) : 0.0);
}

void F_GamepadHatValue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Gamepad_WarnUnsupported();
    const GamepadDevice* pad = SlotArgument(args);
    // The hat number goes to the pad untranslated, and is read only when there is a pad.
    result = RValue_Real(pad != nullptr ? pad->HatValue(ArgInt32(args, 1)) : 0);
}

void F_GamepadRemoveMapping(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (GamepadDevice* pad = SlotArgument(args)) pad->RemoveMapping();
}

void F_GamepadTestMapping(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GamepadDevice* pad = SlotArgument(args);
    const std::string text = ArgString(args, 1);
    // The mapping is given to this one pad and is not added to the shared database, unlike the
    // hardware mapping builtins below.
    if (pad != nullptr) pad->SetOwnMapping(GamepadMapping_Parse(text));
}

void F_GamepadGetMapping(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const GamepadDevice* pad = SlotArgument(args);
    // The answer is a text in every case, so a script has to tell the two fixed texts apart from a
    // real mapping.
    if (pad == nullptr) return AnswerText(result, "device index out of range");
    AnswerText(result, pad->Mapping() != nullptr ? GamepadMapping_ToText(*pad->Mapping()) : "no mapping");
}

void F_GamepadGetGuid(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const GamepadDevice* pad = SlotArgument(args);
    if (pad == nullptr) return AnswerText(result, "device index out of range");
    // An empty identifier is replaced by a word, so a script never gets an empty text here.
    AnswerText(result, pad->GuidText().empty() ? "none" : pad->GuidText());
}

void F_GamepadSetVibration(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Gamepad_WarnUnsupported();
    // Arguments 1 and 2 are the two strengths, read only when the slot has a pad.
    if (GamepadDevice* pad = SlotArgument(args)) pad->SetVibration(ArgFloat(args, 1), ArgFloat(args, 2));
}

void F_GamepadAddHardwareMappingFromString(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string text = ArgString(args, 0);
    // The text is kept in its own variable because the error message below quotes it.
    std::unique_ptr<GamepadMapping> mapping = GamepadMapping_Parse(text);
    if (!mapping) {
        ErrorConsolePrintf("Unable to parse mapping string - %s\n", text.c_str());
        return;
    }
    // Ownership moves to the database, so the local pointer is empty afterwards.
    GamepadMappings_Add(std::move(mapping));
}

void F_GamepadAddHardwareMappingFromFile(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string name = ArgString(args, 0);
    // The number that the loader returns goes to the script unchanged.
    result = RValue_Real(GamepadMappings_LoadFile(name.c_str()));
}

void F_GamepadGetHardwareMappings(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    AnswerText(result, GamepadMappings_AllText());
}

// Pads have no colour light here; the arguments are still read, so bad ones are reported.
void F_GamepadSetColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Gamepad_WarnUnsupported();
    ArgInt32(args, 0);
    ArgInt32(args, 1);
}

// Pads carry no options on this platform, so both option builtins report their failure.
void F_GamepadSetOption(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Gamepad_WarnUnsupported();
    const int32_t slot = ArgInt32(args, 0);
    const std::string name = ArgString(args, 1);
    ErrorConsolePrintf("Failed to set option '%s' for gamepad %d.\n", name.c_str(), slot);
    // Answers false under the bool kind, whatever slot and option were named.
    AnswerBool(result, false);
}

// Sets no result; the failure shows only on the error console.
void F_GamepadGetOption(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Gamepad_WarnUnsupported();
    const int32_t slot = ArgInt32(args, 0);
    const std::string name = ArgString(args, 1);
    ErrorConsolePrintf("Could not get option '%s' for gamepad %d.\n", name.c_str(), slot);
}

// A row of the table below; the count is the number of arguments registered for the script
// function.
struct BuiltinEntry {
    const char* name;
    Builtin function;
    int32_t argumentCount;
};

// Both spellings of the colour builtin lead to the same function. The templated rows name the pad
// method that sets them apart.
const BuiltinEntry GamepadBuiltins[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadCount<&GamepadDevice::ButtonCount>, 1},
    {"gamepad_button_check", F_GamepadButtonCheck<&GamepadDevice::ButtonCheck>, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonCheck<&GamepadDevice::ButtonPressed>, 2},
    {"gamepad_button_check_released", F_GamepadButtonCheck<&GamepadDevice::ButtonReleased>, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_GamepadCount<&GamepadDevice::AxisCount>, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_hat_value", F_GamepadHatValue, 2},
    {"gamepad_hat_count", F_GamepadCount<&GamepadDevice::HatCount>, 1},
    {"gamepad_remove_mapping", F_GamepadRemoveMapping, 1},
    {"gamepad_test_mapping", F_GamepadTestMapping, 2},
    {"gamepad_get_mapping", F_GamepadGetMapping, 1},
    {"gamepad_get_guid", F_GamepadGetGuid, 1},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_GamepadAddHardwareMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_GamepadAddHardwareMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GamepadGetHardwareMappings, 0},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
    {"gamepad_set_option", F_GamepadSetOption, 3},
    {"gamepad_get_option", F_GamepadGetOption, 2},
};

// Adds one mapping from the environment variable that SDL also reads. An unset variable or a text
// that does not parse adds nothing and reports nothing.
void AddEnvironmentMapping()
{
    char* line = GetEnvUTF8("SDL_GAMECONTROLLERCONFIG");
    if (line == nullptr) return;
    if (std::unique_ptr<GamepadMapping> mapping = GamepadMapping_Parse(line)) GamepadMappings_Add(std::move(mapping));
    // The line belongs to this function and is released only after parsing, whether or not a
    // mapping came out of it.
    MemoryManager_Free(line);
}

}  // namespace

void Gamepad_RegisterBuiltins()
{
    for (const BuiltinEntry& entry : GamepadBuiltins) Builtin_Register(entry.name, entry.function, entry.argumentCount);
    // The database is never emptied, so a process that loads a second game keeps the first fill
    // rather than holding every mapping twice.
    static bool databaseFilled = false;
    if (!databaseFilled) {
        // Set before the filling starts, so the steps below are tried once per process even if one
        // of them finds nothing.
        databaseFilled = true;
        const char* builtin = GamepadMappings_BuiltinText();
        // The parser takes a length, which strlen finds from the closing zero of the built-in
        // text. The sources follow in a fixed order: built-in text, file, environment.
        GamepadMappings_ParseText(builtin, std::strlen(builtin));
        GamepadMappings_LoadFile("gamecontrollerdb.txt");
        AddEnvironmentMapping();
    }
    // Stands outside the guard, so it runs on each registration, also when a second game is
    // loaded.
    XInput_Load();
}
