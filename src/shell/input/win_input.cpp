/*
 * Collects window messages in a pending state and merges it into the published input state once
 * per frame. The key, button, character, move and wheel handlers write mainly to
 * PendingWindowInput, which the touch code shares for its contacts. WinInput_Update then publishes
 * positions, keys, buttons and contacts and clears the pending edges, so that each edge is handed
 * over once. The direct queries at the end bypass the merge, except during playback, when they
 * answer from the published state.
 */
#include "shell/input/win_input.h"

#include "platform/window/window_device_state.h"
#include "shell/input/pointer_table.h"

#include <cstring>
#include <initializer_list>

PendingInput PendingWindowInput;

namespace {

constexpr int kWinShiftKey = 16;
constexpr int kLeftShiftKey = 160;
constexpr int kRightShiftKey = 161;
constexpr int kBackspace = 8;
// Typing at this length restarts the text from its most recent character.
constexpr int kTypedTextRestartLength = 1023;

// The first merge takes the pending state over from the published one, so whatever the start-up
// code published before the first frame is not lost to an empty pending state.
bool seedPending = true;

bool IsWinKey(int key) { return key >= 0 && key < kKeyCount; }
bool IsWinButton(int button) { return button >= 1 && button <= kMouseButtonCount; }

void SeedFromPublished()
{
    const InputState& published = PublishedInput;
    PendingInput& pending = PendingWindowInput;
    pending.lastChar = published.lastChar;
    std::memcpy(pending.text, published.text, sizeof pending.text);
    pending.lastKey = published.lastKey;
    pending.key = published.key;
    std::memcpy(pending.keyDown, published.keyDown, kKeyCount);
    std::memcpy(pending.keyPressed, published.keyPressed, kKeyCount);
    std::memcpy(pending.keyReleased, published.keyReleased, kKeyCount);
    // Index 0 and the first kMouseButtonCount button bytes belong to device 0, the mouse, which is
    // the only device this pending state keeps buttons for.
    pending.lastButton = published.lastButton[0];
    pending.currentButton = published.currentButton[0];
    std::memcpy(pending.buttonDown, published.buttonDown, kMouseButtonCount);
    std::memcpy(pending.buttonReleased, published.buttonReleased, kMouseButtonCount);
    std::memcpy(pending.buttonPressed, published.buttonPressed, kMouseButtonCount);
    pending.wheelUp = published.wheelUp[0];
    pending.wheelDown = published.wheelDown[0];
}

void PublishPositions()
{
    const ScreenPoint cursor = WindowDevices_CursorPosition();
    PublishedInput.cursorScreenX = cursor.x;
    PublishedInput.cursorScreenY = cursor.y;
    const int32_t x = PendingWindowInput.mouseX;
    const int32_t y = PendingWindowInput.mouseY;
    // Slot 0 follows the mouse here on every frame, so a drag moves it although WinInput_MouseMove
    // leaves the table alone. Its state is not touched.
    PublishedInput.pointerX[0] = PublishedInput.mouseClientX = PointerTable[0].x = x;
    PublishedInput.pointerY[0] = PublishedInput.mouseClientY = PointerTable[0].y = y;
}

// Shift sides never come from key messages: each frame they follow the window layer's view of
// the two shift keys, gated by the pending generic shift.
void PollShiftSides()
{
    PendingInput& pending = PendingWindowInput;
    const bool shift = pending.keyDown[kWinShiftKey];
    for (int side : {kLeftShiftKey, kRightShiftKey}) {
        const bool now = WindowDevices_KeyDown(side);
        // Still last frame's value, because PublishKeyboard runs later. It makes pressed last one
        // frame: 1 when the side was up before, 0 while it stays held.
        const bool was = PublishedInput.keyDown[side];
        if (now && shift) {
            pending.keyDown[side] = 1;
            pending.keyReleased[side] = 0;
            pending.keyPressed[side] = was ? 0 : 1;
        } else {
            pending.keyDown[side] = 0;
            pending.keyPressed[side] = 0;
            pending.keyReleased[side] = now != was ? 1 : 0;
        }
    }
}

void AddEdges(uint8_t* published, const uint8_t* pending, int count)
{
    // Only sets bytes, so an edge already in the published state survives the merge; a plain copy
    // would wipe it.
    for (int i = 0; i < count; ++i) {
        if (pending[i]) published[i] = 1;
    }
}

void PublishKeyboard()
{
    InputState& published = PublishedInput;
    const PendingInput& pending = PendingWindowInput;
    published.lastChar = pending.lastChar;
    std::memcpy(published.text, pending.text, sizeof published.text);
    published.lastKey = pending.lastKey;
    published.key = pending.key;
    std::memcpy(published.keyDown, pending.keyDown, kKeyCount);
    AddEdges(published.keyPressed, pending.keyPressed, kKeyCount);
    AddEdges(published.keyReleased, pending.keyReleased, kKeyCount);
}

void PublishMouse()
{
    InputState& published = PublishedInput;
    const PendingInput& pending = PendingWindowInput;
    published.lastButton[0] = pending.lastButton;
    published.currentButton[0] = pending.currentButton;
    std::memcpy(published.buttonDown, pending.buttonDown, kMouseButtonCount);
    // Assigned and not added like the edges: with the pending flags cleared after each merge, a
    // wheel step shows for one update and the next one publishes 0.
    published.wheelUp[0] = pending.wheelUp;
    published.wheelDown[0] = pending.wheelDown;
    AddEdges(published.buttonPressed, pending.buttonPressed, kMouseButtonCount);
    AddEdges(published.buttonReleased, pending.buttonReleased, kMouseButtonCount);
}

void PublishContacts()
{
    InputState& published = PublishedInput;
    PendingInput& pending = PendingWindowInput;
    // Starts at 1 because PublishMouse has already handled device 0.
    for (int device = 1; device < kPointerDeviceCount; ++device) {
        for (int slot = 0; slot < 2; ++slot) {
            // Bit 0 of the contact is the device's button 1 and bit 1 its button 2. Edges come
            // from comparing with the contact of the previous merge.
            const int bit = 1 << slot;
            const bool held = pending.contact[device] & bit;
            const bool changed = held != static_cast<bool>(pending.previousContact[device] & bit);
            // The button arrays hold kMouseButtonCount entries per device, so with five buttons
            // device 3, slot 1 is at 3 * 5 + 1 = 16.
            const int at = device * kMouseButtonCount + slot;
            published.buttonDown[at] = held ? 1 : 0;
            if (changed) (held ? published.buttonPressed : published.buttonReleased)[at] = 1;
        }
        pending.previousContact[device] = pending.contact[device];
    }
}

// Held keys and buttons stay, since they last until their up message; only the one-frame facts are
// dropped.
void ClearPendingEdges()
{
    PendingInput& pending = PendingWindowInput;
    std::memset(pending.keyPressed, 0, kKeyCount);
    std::memset(pending.keyReleased, 0, kKeyCount);
    std::memset(pending.buttonPressed, 0, kMouseButtonCount);
    std::memset(pending.buttonReleased, 0, kMouseButtonCount);
    pending.wheelUp = pending.wheelDown = 0;
}

// During playback the real keyboard must not leak in, so the published state answers in place of
// the window layer.
bool KeyDownNow(int key)
{
    return IO_PlaybackActive() ? PublishedInput.keyDown[key] != 0 : WindowDevices_KeyDown(key);
}

}  // namespace

void WinInput_KeyDown(int key, int /*modifiers*/, bool repeat)
{
    const int32_t k = IO_MapKey(key);
    if (!IsWinKey(k)) return;
    PendingInput& pending = PendingWindowInput;
    pending.previousKey = pending.key;
    pending.key = pending.lastKey = k;
    // A press needs the key to have been up and the message not to be a repeat, so holding a key
    // gives a single edge.
    if (pending.keyDown[k] != 1 && !repeat) pending.keyPressed[k] = 1;
    pending.keyDown[k] = 1;
}

void WinInput_KeyUp(int key, int /*modifiers*/)
{
    const int32_t k = IO_MapKey(key);
    if (!IsWinKey(k)) return;
    PendingInput& pending = PendingWindowInput;
    // Releasing the current key falls back to the one before it if that is still held: press 65,
    // then 66, release 66 before it repeats, and the current key is 65 again. Releasing some other
    // key leaves the current one alone. This has to be decided before keyDown is cleared, and k
    // itself is ruled out because it still reads as held.
    if (k == pending.key) {
        const int32_t previous = pending.previousKey;
        const bool previousHeld = IsWinKey(previous) && pending.keyDown[previous];
        pending.key = previousHeld && previous != k ? previous : 0;
    }
    pending.keyDown[k] = 0;
    // The pressed byte stays: a key pressed and released within one frame shows both edges.
    pending.keyReleased[k] = 1;
}

void WinInput_Char(uint32_t code)
{
    PendingInput& pending = PendingWindowInput;
    // The length is kept in the published state and changes at once, while the characters wait in
    // the pending text for the next merge.
    int32_t& length = PublishedInput.textLength;
    pending.lastChar = code;
    // At length 1023 the character at index 1022 moves to index 0 and the rest is zeroed. Typing x
    // then stores it at index 1, and the length becomes 2.
    if (length >= kTypedTextRestartLength) {
        pending.text[0] = pending.text[length - 1];
        std::memset(pending.text + 1, 0, sizeof pending.text - sizeof pending.text[0]);
        length = 1;
    }
    // Codes below 32 are not stored as text, though they still become lastChar. A backspace on
    // empty text changes nothing.
    if (code == kBackspace && pending.text[0] != 0) {
        if (length > 0) --length;
    } else if (code >= 32) {
        pending.text[length++] = code;
    }
    pending.text[length] = 0;
}

void WinInput_MouseDown(int button, int32_t x, int32_t y)
{
    if (!IsWinButton(button)) return;
    PendingInput& pending = PendingWindowInput;
    pending.lastButton = pending.currentButton = button;
    const int slot = button - 1;
    if (!pending.buttonDown[slot]) pending.buttonPressed[slot] = 1;
    pending.buttonDown[slot] = 1;
    // The mouse writes its slot directly with id 0, which FindSlot never matches, so touch
    // messages cannot move or free it.
    if (button == 1) PointerTable[0] = {kPointerStateDown, x, y, PointerTable[0].unused, 0};
}

void WinInput_MouseUp(int button, int32_t x, int32_t y)
{
    if (!IsWinButton(button)) return;
    PendingInput& pending = PendingWindowInput;
    // Cleared whichever button went up, even if another is still held; lastButton keeps its value.
    pending.currentButton = 0;
    const int slot = button - 1;
    pending.buttonDown[slot] = 0;
    // Unlike a key, a click within one frame is published as released only.
    pending.buttonPressed[slot] = 0;
    pending.buttonReleased[slot] = 1;
    if (button == 1) PointerTable[0] = {0, x, y, PointerTable[0].unused, 0};
}

void WinInput_MouseMove(int32_t x, int32_t y)
{
    PendingWindowInput.mouseX = x;
    PendingWindowInput.mouseY = y;
}

void WinInput_WheelUp(bool& handled)
{
    // A flag and not a counter, so several steps within one frame count as one.
    PendingWindowInput.wheelUp = 1;
    handled = true;
}

void WinInput_WheelDown(bool& handled)
{
    PendingWindowInput.wheelDown = 1;
    handled = true;
}

void WinInput_Update()
{
    if (seedPending) {
        SeedFromPublished();
        seedPending = false;
    }
    // The order matters: the shift sides must be settled in the pending state before
    // PublishKeyboard copies it, and the edges may be cleared only after everything has been
    // published.
    PublishPositions();
    PollShiftSides();
    PublishKeyboard();
    PublishMouse();
    PublishContacts();
    ClearPendingEdges();
}

bool WinInput_LeftButtonDirect()
{
    // The pending state already includes messages that arrived since the last merge, so this can
    // be ahead of the published button.
    return IO_PlaybackActive() ? IO_ButtonDown(1, 0) : PendingWindowInput.buttonDown[0] != 0;
}

void WinInput_MouseDirect(int32_t* x, int32_t* y)
{
    const bool playback = IO_PlaybackActive();
    *x = playback ? IO_GetPointerX(0) : PendingWindowInput.mouseX;
    *y = playback ? IO_GetPointerY(0) : PendingWindowInput.mouseY;
}

bool WinInput_KeyDirect(int key)
{
    if (key == 1) {
        // Key 1 asks for any key and stops at the first one held from 8 to 254. Key 0 and numbers
        // out of range answer false below.
        for (int k = 8; k <= 254; ++k) {
            if (KeyDownNow(k)) return true;
        }
        return false;
    }
    return key > 1 && key < kKeyCount && KeyDownNow(key);
}
