// The pending keyboard and mouse state that window messages write at any moment, and the merge
// that publishes it once per tick. The window procedure calls the handlers, IO_Update calls
// WinInput_Update. Levels are copied on publication, edges are added to the published edges and
// then cleared here, so every edge is seen in exactly one frame. Main thread only.
#pragma once

#include "shell/input/input_state.h"

#include <cstdint>

struct PendingInput {
    uint32_t lastChar;
    uint32_t text[kTypedTextCodes];   // its length is PublishedInput.textLength
    int32_t previousKey;
    int32_t lastKey;
    int32_t key;
    uint8_t keyDown[kKeyCount];
    uint8_t keyPressed[kKeyCount];
    uint8_t keyReleased[kKeyCount];
    // The mouse (device 0); button slot = button - 1.
    int32_t lastButton;
    int32_t currentButton;
    uint8_t buttonDown[kMouseButtonCount];
    uint8_t buttonPressed[kMouseButtonCount];
    uint8_t buttonReleased[kMouseButtonCount];
    int32_t mouseX;
    int32_t mouseY;
    uint8_t wheelUp;
    uint8_t wheelDown;
    // Pointer contacts: bit value 1 = button 1 held, 2 = button 2 held. Device 0's is not used.
    int32_t contact[kPointerDeviceCount];
    int32_t previousContact[kPointerDeviceCount];
};

extern PendingInput PendingWindowInput;

// `repeat` is set when the key was already down before this message (auto-repeat). The modifier
// mask (shift 1, alt 2, ctrl 4) comes with every key message but changes nothing here.
void WinInput_KeyDown(int key, int modifiers, bool repeat);
void WinInput_KeyUp(int key, int modifiers);
// One whole code point per call (never a surrogate half); 8 is backspace.
void WinInput_Char(uint32_t code);
// Buttons 1 to 5 (1 left, 2 right, 3 middle, 4 and 5 the extra buttons), client coordinates;
// other button numbers are dropped.
void WinInput_MouseDown(int button, int32_t x, int32_t y);
void WinInput_MouseUp(int button, int32_t x, int32_t y);
void WinInput_MouseMove(int32_t x, int32_t y);
// Each sets `handled`, so the window procedure reports the wheel message as taken.
void WinInput_WheelUp(bool& handled);
void WinInput_WheelDown(bool& handled);

void WinInput_Update();

// The answer of keyboard_check_direct: key 1 asks whether any key from 8 to 254 is down, other
// keys from 1 to 255 whether that key is down; key 0 and keys outside 0 to 255 are never down.
// "Down" is the window layer's down-now state, or the published state during "-playback".
bool WinInput_KeyDirect(int key);

// The left button of the mouse and its window position as the window has them now, or as the
// frame file gave them during "-playback": the debugger's pick reads them while the game is paused
// and no input update publishes the window's.
bool WinInput_LeftButtonDirect();
void WinInput_MouseDirect(int32_t* x, int32_t* y);

// The num lock builtins. Setting it sends the runner's own num-lock key down and up when the
// state differs; the key strokes reach no other program.
bool WinInput_GetNumLock();
void WinInput_SetNumLock(bool on);
// keyboard_key_press and keyboard_key_release: a key stroke (the key's low 8 bits) of the runner's
// own, which comes back through the window as an ordinary key message and is seen by no other
// program; the direct key queries see it from then on.
void WinInput_KeyPress(int key);
void WinInput_KeyRelease(int key);
