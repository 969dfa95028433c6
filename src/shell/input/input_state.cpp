/*
 * Holds the published input and answers queries about it. Accessors that take a key, button or
 * device number check its range before they index an array, so a wild number from a script gives 0
 * or false instead of a read past the end. The clears write PublishedInput and PendingWindowInput
 * together, because a value left pending would come back with the next publication. The key map is
 * separate state, and only its own functions change it.
 */
#include "shell/input/input_state.h"

#include "shell/input/win_input.h"

#include <array>
#include <cstring>
#include <initializer_list>

// Static storage starts as zero bytes: no key held, an empty text and the pointers at 0, 0.
InputState PublishedInput;

namespace {

constexpr std::array<int32_t, kKeyCount> IdentityKeyMap()
{
    std::array<int32_t, kKeyCount> map{};
    for (int key = 0; key < kKeyCount; ++key) map[key] = key;
    return map;
}

// Filled at compile time, so the map is the identity before any start-up code runs; a zeroed map
// would turn each key into key 0.
constinit std::array<int32_t, kKeyCount> keyMap = IdentityKeyMap();

bool IsKey(int key) { return key >= 0 && key < kKeyCount; }
bool IsDevice(int device) { return device >= 0 && device < kPointerDeviceCount; }
bool IsButton(int button) { return button >= 1 && button <= kMouseButtonCount; }
// Buttons count from 1 but slots from 0: button 3 of device 2 is 2 * 5 + 3 - 1 = 12. Callers check
// both ranges first.
int ButtonSlot(int button, int device) { return device * kMouseButtonCount + button - 1; }

// Keys, key numbers, last character and the any-key flags, published and pending.
void ClearKeyboard()
{
    InputState& published = PublishedInput;
    PendingInput& pending = PendingWindowInput;
    published.key = published.lastKey = 0;
    pending.key = pending.lastKey = 0;
    published.lastChar = pending.lastChar = 0;
    published.anyKeyDown = published.anyKeyPressed = published.anyKeyReleased = 0;
    // The arrays become plain pointers in this list, so the size has to come from kKeyCount;
    // sizeof would give that of a pointer.
    for (auto* bytes : {published.keyDown, published.keyPressed, published.keyReleased, pending.keyDown,
                        pending.keyPressed, pending.keyReleased}) {
        std::memset(bytes, 0, kKeyCount);
    }
}

// Clears one device's run of five slots, 15 to 19 for device 3. The position stays as it is. The
// caller must have checked device.
void ClearPublishedDevice(int device)
{
    InputState& published = PublishedInput;
    published.currentButton[device] = published.lastButton[device] = 0;
    const int first = ButtonSlot(1, device);
    for (auto* bytes : {published.buttonDown, published.buttonPressed, published.buttonReleased}) {
        std::memset(bytes + first, 0, kMouseButtonCount);
    }
    published.wheelUp[device] = published.wheelDown[device] = 0;
}

void ClearPendingMouse()
{
    PendingInput& pending = PendingWindowInput;
    pending.currentButton = pending.lastButton = 0;
    for (auto* bytes : {pending.buttonDown, pending.buttonPressed, pending.buttonReleased}) {
        std::memset(bytes, 0, kMouseButtonCount);
    }
    pending.wheelUp = pending.wheelDown = 0;
}

}  // namespace

void IO_Clear()
{
    // A 0 as the first code ends the text; the copy below then gives the pending text the same
    // codes.
    PublishedInput.text[0] = 0;
    PublishedInput.textLength = 0;
    std::memcpy(PendingWindowInput.text, PublishedInput.text, sizeof PublishedInput.text);
    ClearKeyboard();
    // Only the mouse is reset; buttons of the touch devices 1 to 9 keep their state.
    IO_ResetMouseDevice(0);
}

void IO_ResetKeyboard() { ClearKeyboard(); }

void IO_ResetMouseDevice(int device)
{
    if (!IsDevice(device)) return;
    ClearPublishedDevice(device);
    if (device == 0) ClearPendingMouse();
}

// Touches the three per-key arrays only: key, lastKey and the any-key flags keep their values.
void IO_ClearKey(int key)
{
    if (!IsKey(key)) return;
    PublishedInput.keyDown[key] = PublishedInput.keyPressed[key] = PublishedInput.keyReleased[key] = 0;
    PendingWindowInput.keyDown[key] = PendingWindowInput.keyPressed[key] = PendingWindowInput.keyReleased[key] = 0;
}

void IO_ClearMouseButton(int button, int device)
{
    if (!IsButton(button) || !IsDevice(device)) return;
    const int slot = ButtonSlot(button, device);
    PublishedInput.buttonDown[slot] = PublishedInput.buttonPressed[slot] = PublishedInput.buttonReleased[slot] = 0;
    // Pending buttons are kept for the mouse alone, in slots 0 to 4; the slots of touch devices
    // start at 5.
    if (device != 0) return;
    PendingInput& pending = PendingWindowInput;
    pending.buttonDown[slot] = pending.buttonPressed[slot] = pending.buttonReleased[slot] = 0;
}

bool IO_KeyDown(int key) { return IsKey(key) && PublishedInput.keyDown[key]; }
bool IO_KeyPressed(int key) { return IsKey(key) && PublishedInput.keyPressed[key]; }
bool IO_KeyReleased(int key) { return IsKey(key) && PublishedInput.keyReleased[key]; }

bool IO_ButtonDown(int button, int device)
{
    return IsButton(button) && IsDevice(device) && PublishedInput.buttonDown[ButtonSlot(button, device)];
}

bool IO_ButtonPressed(int button, int device)
{
    return IsButton(button) && IsDevice(device) && PublishedInput.buttonPressed[ButtonSlot(button, device)];
}

bool IO_ButtonReleased(int button, int device)
{
    return IsButton(button) && IsDevice(device) && PublishedInput.buttonReleased[ButtonSlot(button, device)];
}

int32_t IO_GetMouseButton(int device) { return IsDevice(device) ? PublishedInput.currentButton[device] : 0; }
int32_t IO_GetLastMouseButton(int device) { return IsDevice(device) ? PublishedInput.lastButton[device] : 0; }

// Button 0 fails the range check, so this can name a button but cannot go back to none.
void IO_SetMouseButton(int button, int device)
{
    if (IsButton(button) && IsDevice(device)) PublishedInput.currentButton[device] = button;
}

void IO_SetLastMouseButton(int button, int device)
{
    if (IsButton(button) && IsDevice(device)) PublishedInput.lastButton[device] = button;
}

bool IO_WheelUp(int device) { return IsDevice(device) && PublishedInput.wheelUp[device]; }
bool IO_WheelDown(int device) { return IsDevice(device) && PublishedInput.wheelDown[device]; }
int32_t IO_GetPointerX(int device) { return IsDevice(device) ? PublishedInput.pointerX[device] : 0; }
int32_t IO_GetPointerY(int device) { return IsDevice(device) ? PublishedInput.pointerY[device] : 0; }

int32_t IO_GetKey() { return PublishedInput.key; }

void IO_SetKey(int key)
{
    if (IsKey(key)) PublishedInput.key = key;
}

int32_t IO_GetLastKey() { return PublishedInput.lastKey; }

// Both states take the value, so they agree at the next publication. The pending current key is
// dropped, while the published one stays. The key is stored without a range check.
void IO_SetLastKey(int key)
{
    PublishedInput.lastKey = PendingWindowInput.lastKey = key;
    PendingWindowInput.key = 0;
}

uint32_t IO_GetLastChar() { return PublishedInput.lastChar; }

// A byte of 0xE9 arrives as -23 and is stored as 0xFFFFFFE9, while 65 stays 65.
void IO_SetLastChar(int8_t c)
{
    // Widened with its sign, as the script's character byte always was.
    PublishedInput.lastChar = PendingWindowInput.lastChar = static_cast<uint32_t>(static_cast<int32_t>(c));
}

// One lookup, never a chain: with 65 mapped to 66 and 66 to 67, key 65 gives 66. A key outside the
// map stands for itself.
int32_t IO_MapKey(int key) { return IsKey(key) ? keyMap[key] : key; }

void IO_SetKeyMap(int key, int value)
{
    if (IsKey(key)) keyMap[key] = value;
}

void IO_ResetKeyMap() { keyMap = IdentityKeyMap(); }
