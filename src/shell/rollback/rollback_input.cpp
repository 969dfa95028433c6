/*
 * Turns keys, mouse and gamepad slot 0 into a packed bit string, and turns such bytes back into
 * script structs. The definition list, sorted by code, is the bit layout: PackLocalInput walks it
 * to write and RollbackGetInput walks it to read, so both must step by the same widths in the same
 * order. In between, the synchronized buffer is filled from outside and RollInputHistory splits it
 * into each player's previous and current bytes. Definitions must be in place before
 * RollbackInput_SetUp, which sizes the buffers from them. Mock inputs bypass the packing and read
 * the devices directly.
 */
#include "shell/rollback/rollback_input.h"

#include "core/consoles/console.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/errors/script_error.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/struct_value.h"
#include "core/objects/variable_names.h"
#include "core/values/value_conversion.h"
#include "draw/views/window_views.h"
#include "shell/input/gamepad_device.h"
#include "shell/input/gamepad_devices.h"
#include "shell/input/input_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

constexpr int32_t kMouseRoomX = 0xA000, kMouseRoomY = 0xA001, kMouseWindowX = 0xA002, kMouseWindowY = 0xA003;
constexpr int32_t kWheelUp = 0xA004, kWheelDown = 0xA005;
constexpr int32_t kTriggerLeft = 0x8007, kTriggerRight = 0x8008, kFirstAxis = 0x8011, kLastAxis = 0x8014;

struct PlayerInput {
    // Each vector holds inputSize bytes; "_pressed" and "_released" come from comparing the same
    // bits in the two.
    std::vector<uint8_t> previous;
    std::vector<uint8_t> current;
};

// An entry stores no offset: its bit position is the sum of the widths before it, so inserting or
// reordering entries moves the bits of those behind.
std::vector<RollbackInputDefinition> definitions;
int32_t inputSize = 0;
std::vector<uint8_t> localInput;
// Here and in synchronized the players lie one after another, player i starting at byte i *
// inputSize.
std::vector<uint8_t> lastFrame;
std::vector<uint8_t> synchronized;
std::vector<PlayerInput> playerInputs;
std::map<int32_t, std::vector<RollbackInputDefinition>> mockInputs;

// Codes 1 to 5 also fall in the keyboard range 0 to 255, so a caller must test for a mouse button
// before it treats a code as a key.
bool IsMouseButton(int32_t code) { return code >= 1 && code <= 5; }
// The gap at 0x8007 and 0x8008 leaves the triggers to IsTrigger, since they pack as 8-bit amounts
// and not as one bit.
bool IsGamepadButton(int32_t code) { return (code >= 0x8001 && code <= 0x8006) || (code >= 0x8009 && code <= 0x8010); }
bool IsTrigger(int32_t code) { return code == kTriggerLeft || code == kTriggerRight; }
bool IsAxis(int32_t code) { return code >= kFirstAxis && code <= kLastAxis; }
bool IsMouseCoordinate(int32_t code) { return code >= kMouseRoomX && code <= kMouseWindowY; }

const GamepadDevice* PadZero() { return Gamepads_Slot(0); }

bool KeyHeld(int32_t code) { return code >= 0 && code <= 255 && IO_KeyDown(code); }

WindowPoint RoomMouse(int32_t windowX, int32_t windowY)
{
    WindowPoint room{};
    GR_WindowToRoom(windowX, windowY, room);
    return room;
}

// The device value a definition packs, already in its width's range.
uint32_t DeviceValue(int32_t code)
{
    const GamepadDevice* pad = PadZero();
    if (IsMouseButton(code)) return IO_ButtonDown(code, 0) ? 1 : 0;
    if (IsGamepadButton(code))
        return pad != nullptr && pad->ButtonCheck(Gamepad_MapButtonConstant(0, code)) ? 1 : 0;
    // A reading from 0 to 1 becomes 0 to 250, which fits 8 bits: 0.5 packs as 125, and
    // RollbackGetInput divides by the same 250 to get 0.5 back.
    if (IsTrigger(code))
        return pad != nullptr ? uint32_t(std::trunc(pad->ButtonValue(Gamepad_MapButtonConstant(0, code)) * 250.0)) : 0;
    // The range -1 to 1 is shifted to 0 to 2 and scaled by 250, giving 0 to 500 in 9 bits: 0.5
    // becomes 1.5 * 250 = 375, and 375 / 500 * 2 - 1 reads back as 0.5.
    if (IsAxis(code))
        return pad != nullptr ? uint32_t(std::trunc((pad->AxisValue(Gamepad_MapAxisConstant(0, code)) + 1.0) * 500.0 * 0.5))
                              : 0;
    if (code == kMouseRoomX) return uint32_t(RoomMouse(IO_GetPointerX(0), 0).x);
    if (code == kMouseRoomY) return uint32_t(RoomMouse(0, IO_GetPointerY(0)).y);
    if (code == kMouseWindowX) return uint32_t(IO_GetPointerX(0));
    if (code == kMouseWindowY) return uint32_t(IO_GetPointerY(0));
    if (code == kWheelUp) return IO_WheelUp(0) ? 1 : 0;
    if (code == kWheelDown) return IO_WheelDown(0) ? 1 : 0;
    return KeyHeld(code) ? 1 : 0;
}

// Keeps the first non-zero value a member name is given in one read.
void SetFirstNonZero(RValue* out, std::set<std::string>& written, const std::string& name, double value)
{
    RValue* member = Struct_FindMember(out, name.c_str());
    // Several codes can share a label, so with "left" on 37 and 65 holding either key gives 1. The
    // first write goes through even when it is 0, which makes the member exist; later ones replace
    // it only while it still reads as zero.
    if (written.insert(name).second || member == nullptr || RValueToReal(member) == 0)
        Struct_AddReal(out, name.c_str(), value);
}

// Reads device 0 at full precision, with the device's own pressed and released edges instead of
// those from the packed bytes. Without a pad, a gamepad entry adds nothing, so whatever
// RollbackGetInput wrote under that label stays.
void SetMockMembers(RValue* out, const RollbackInputDefinition& entry)
{
    const GamepadDevice* pad = PadZero();
    const char* label = entry.label.c_str();
    auto buttons = [&](bool held, bool pressed, bool released) {
        Struct_AddBool(out, label, held);
        Struct_AddBool(out, (entry.label + "_pressed").c_str(), pressed);
        Struct_AddBool(out, (entry.label + "_released").c_str(), released);
    };
    const int32_t code = entry.code;
    if (IsMouseButton(code)) {
        buttons(IO_ButtonDown(code, 0), IO_ButtonPressed(code, 0), IO_ButtonReleased(code, 0));
    } else if (IsGamepadButton(code)) {
        if (pad == nullptr) return;
        const int32_t button = Gamepad_MapButtonConstant(0, code);
        buttons(pad->ButtonCheck(button), pad->ButtonPressed(button), pad->ButtonReleased(button));
    } else if (IsTrigger(code)) {
        if (pad != nullptr) Struct_AddReal(out, label, pad->ButtonValue(Gamepad_MapButtonConstant(0, code)));
    } else if (IsAxis(code)) {
        if (pad != nullptr) Struct_AddReal(out, label, pad->AxisValue(Gamepad_MapAxisConstant(0, code)));
    } else if (code == kMouseRoomX || code == kMouseRoomY) {
        const WindowPoint room = RoomMouse(IO_GetPointerX(0), IO_GetPointerY(0));
        Struct_AddInt32(out, label, code == kMouseRoomX ? room.x : room.y);
    } else if (code == kMouseWindowX || code == kMouseWindowY) {
        Struct_AddInt32(out, label, code == kMouseWindowX ? IO_GetPointerX(0) : IO_GetPointerY(0));
    } else if (code >= 0 && code <= 255) {
        buttons(IO_KeyDown(code), IO_KeyPressed(code), IO_KeyReleased(code));
    } else {
        buttons(false, false, false);
    }
}

KWObjectBase* StructOf(RValue* value)
{
    if (RValueKind(value) != ValueKind_Object || value->object == nullptr) return nullptr;
    return value->object;
}

}  // namespace

// Packing and unpacking both step by this width, so changing one changes the layout and the byte
// count. The widths must hold what DeviceValue produces: 250 needs 8 bits, 500 needs 9.
int32_t RollbackInput_Width(int32_t code)
{
    if (IsTrigger(code)) return 8;
    if (IsAxis(code)) return 9;
    if (code == kMouseRoomX || code == kMouseRoomY) return 32;
    if (code == kMouseWindowX || code == kMouseWindowY) return 14;
    return 1;
}

// Sets bits but does not clear them, so the target range must be zero beforehand. Value 5 (binary
// 101) with width 3 at position 7 sets bit 7 of byte 0, leaves bit 0 of byte 1 clear and sets bit
// 1 of byte 1.
void RollbackInput_PutBits(uint8_t* bytes, int32_t position, int32_t width, uint32_t value)
{
    for (int32_t i = 0; i < width; ++i) {
        const int32_t q = position + i;
        if ((value >> (width - 1 - i)) & 1u) bytes[q / 8] |= uint8_t(1u << (q % 8));
    }
}

// Mirrors RollbackInput_PutBits: each step shifts the earlier bits up, so reading 1, 0, 1 builds
// 1, then 2, then 5.
uint32_t RollbackInput_GetBits(const uint8_t* bytes, int32_t position, int32_t width)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i) {
        const int32_t q = position + i;
        value = (value << 1) | ((bytes[q / 8] >> (q % 8)) & 1u);
    }
    return value;
}

// A member may be a number, a bool or an array of numbers, whose elements all get the member's
// label. Unusable values are noted and skipped while the rest is still taken. A list that is too
// wide is refused before the commit, so the previous definitions stay in force.
void DefineRollbackInput(RValue* definition)
{
    KWObjectBase* object = StructOf(definition);
    if (object == nullptr) {
        ScriptError("Empty input definition.");
        return;
    }
    // Built aside and committed before any report: a report throws once the game runs.
    std::vector<RollbackInputDefinition> list;
    std::vector<std::string> errors;
    std::set<int32_t> used;
    int32_t bits = 0;
    auto add = [&](const char* label, const RValue* value) {
        const int32_t code = RValueToInt32(value);
        if (!used.insert(code).second)
            errors.push_back("Input definition contains constant " + std::to_string(code) + " twice which is not allowed.");
        list.push_back({label, code});
        bits += RollbackInput_Width(code);
        DebugConsolePrintf("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, code, bits);
    };
    object->ForEachOwnMember([&](int32_t id, const RValue* value) {
        const char* label = VarName_GetName(id);
        if (label == nullptr) label = "";
        const uint32_t kind = RValueKind(value);
        if (kind == ValueKind_Number || kind == ValueKind_Int32 || kind == ValueKind_Int64 || kind == ValueKind_Bool) {
            add(label, value);
        } else if (kind == ValueKind_Array && value->array != nullptr) {
            const RefDynamicArrayOfRValue* array = value->array;
            for (int32_t i = 0; i < array->length; ++i) {
                const uint32_t element = RValueKind(&array->elements[i]);
                if (element == ValueKind_Number || element == ValueKind_Int32 || element == ValueKind_Int64)
                    add(label, &array->elements[i]);
                else
                    errors.push_back(std::string("Input definition with label ") + label +
                                     " is not a real value or array of reals.");
            }
        } else {
            errors.push_back(std::string("Input definition with label ") + label + " is not a real value or array of reals.");
        }
    });
    if (bits > RollbackInputMaxBits) {
        ScriptError("Input definition is %d bits, more than %d.", bits, RollbackInputMaxBits);
        return;
    }
    // Sorting by code makes the bit layout independent of the order in which the struct yields its
    // members.
    std::stable_sort(list.begin(), list.end(),
                     [](const RollbackInputDefinition& a, const RollbackInputDefinition& b) { return a.code < b.code; });
    definitions = std::move(list);
    // Rounds up to whole bytes: 12 bits give 19 / 8 = 2.
    inputSize = (bits + 7) / 8;
    for (const std::string& error : errors) ScriptError("%s", error.c_str());
}

// Replaces the player's whole mock list. The entries keep the order in which they were yielded,
// since they take no place in the bit layout.
void DefineMockInput(int32_t player, RValue* definition)
{
    KWObjectBase* object = StructOf(definition);
    if (object == nullptr) {
        ScriptError("Empty mock input definition for player_id %d.", player);
        return;
    }
    std::vector<RollbackInputDefinition> list;
    bool nonNumber = false;
    object->ForEachOwnMember([&](int32_t id, const RValue* value) {
        const char* label = VarName_GetName(id);
        if (label == nullptr) label = "";
        const uint32_t kind = RValueKind(value);
        if (kind != ValueKind_Number && kind != ValueKind_Int32 && kind != ValueKind_Int64) nonNumber = true;
        const int32_t code = RValueToInt32(value);
        list.push_back({label, code});
        DebugConsolePrintf("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label, code,
                           player);
    });
    mockInputs[player] = std::move(list);
    if (nonNumber) ScriptError("Mock definition contains non-real value.");
}

void InstallDefaultInputs()
{
    if (!definitions.empty()) return;
    definitions = {{"w", 87}, {"a", 65},   {"s", 83},     {"d", 68},    {"z", 90},    {"x", 88},
                   {"c", 67}, {"space", 32}, {"up", 38}, {"left", 37}, {"down", 40}, {"right", 39}};
    // Needs the same order as DefineRollbackInput. Sorted, space (32) takes bit 0, the arrows bits
    // 1 to 4, and the letters follow, so "w" (87) is bit 9, which is bit 1 of byte 1.
    std::stable_sort(definitions.begin(), definitions.end(),
                     [](const RollbackInputDefinition& a, const RollbackInputDefinition& b) { return a.code < b.code; });
    // Twelve one-bit keys fit in two bytes; a change to the list above must keep this in step.
    inputSize = 2;
}

const std::vector<RollbackInputDefinition>& RollbackInput_Definitions() { return definitions; }
int32_t RollbackInput_Size() { return inputSize; }

void RollbackInput_SetUp(int32_t players)
{
    const size_t size = size_t(std::max(inputSize, 0));
    const size_t count = size_t(std::max(players, 0));
    localInput.assign(size, 0);
    lastFrame.assign(size * count, 0);
    synchronized.assign(size * count, 0);
    playerInputs.assign(count, PlayerInput{std::vector<uint8_t>(size, 0), std::vector<uint8_t>(size, 0)});
}

void RollbackInput_Free()
{
    playerInputs.clear();
    lastFrame.clear();
    synchronized.clear();
    mockInputs.clear();
}

int32_t RollbackInput_Players() { return int32_t(playerInputs.size()); }

// The buffer is zeroed first because RollbackInput_PutBits only sets bits. The returned pointer is
// to one shared buffer, which the next call overwrites.
const uint8_t* PackLocalInput()
{
    localInput.assign(size_t(inputSize), 0);
    int32_t position = 0;
    for (const RollbackInputDefinition& definition : definitions) {
        const int32_t width = RollbackInput_Width(definition.code);
        RollbackInput_PutBits(localInput.data(), position, width, DeviceValue(definition.code));
        position += width;
    }
    return localInput.data();
}

std::vector<uint8_t>& RollbackInput_Synchronized() { return synchronized; }
std::vector<uint8_t>& RollbackInput_LastFrame() { return lastFrame; }

// Call it once the frame's synchronized bytes are filled and before scripts read input. Previous
// must be copied before the last line overwrites lastFrame. Because previous comes from lastFrame
// and not from the old current, putting back a saved lastFrame gives the right edges when frames
// are simulated again.
void RollInputHistory()
{
    const size_t size = size_t(inputSize);
    for (size_t i = 0; i < playerInputs.size(); ++i) {
        if (lastFrame.size() >= (i + 1) * size)
            std::memcpy(playerInputs[i].previous.data(), lastFrame.data() + i * size, size);
        if (synchronized.size() >= (i + 1) * size)
            std::memcpy(playerInputs[i].current.data(), synchronized.data() + i * size, size);
    }
    lastFrame = synchronized;
}

void RollbackGetInput(RValue* out, int32_t player, bool mockEnabled)
{
    // Created before the range check, so out is an empty struct even when the player is refused.
    Struct_Create(out);
    if (player < 0 || player >= int32_t(playerInputs.size())) {
        ScriptError("Input player_id %d is out of range.", player);
        return;
    }
    const PlayerInput& input = playerInputs[size_t(player)];
    std::set<std::string> written;
    int32_t position = 0;
    for (const RollbackInputDefinition& definition : definitions) {
        const int32_t code = definition.code;
        const int32_t width = RollbackInput_Width(code);
        // Stops before an entry that would reach past the player's inputSize bytes.
        if (position + width > inputSize * 8) break;
        const uint32_t value = RollbackInput_GetBits(input.current.data(), position, width);
        if (IsMouseCoordinate(code)) {
            // Room coordinates take all 32 bits and are read as signed, so 4294967291 becomes -5;
            // the 14-bit window coordinates are read as unsigned.
            SetFirstNonZero(out, written, definition.label, width == 32 ? double(int32_t(value)) : double(value));
        } else if (IsTrigger(code)) {
            SetFirstNonZero(out, written, definition.label, value / 250.0);
        } else if (IsAxis(code)) {
            SetFirstNonZero(out, written, definition.label, value / 500.0 * 2.0 - 1.0);
        } else {
            const bool held = value != 0;
            const bool before = RollbackInput_GetBits(input.previous.data(), position, width) != 0;
            SetFirstNonZero(out, written, definition.label, held ? 1 : 0);
            SetFirstNonZero(out, written, definition.label + "_pressed", held && !before ? 1 : 0);
            SetFirstNonZero(out, written, definition.label + "_released", !held && before ? 1 : 0);
        }
        position += width;
    }
    if (!mockEnabled) return;
    auto mock = mockInputs.find(player);
    if (mock == mockInputs.end()) return;
    for (const RollbackInputDefinition& entry : mock->second) SetMockMembers(out, entry);
}
