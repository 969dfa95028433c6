// The published input state that scripts and the event passes read: 256 keys, ten pointer devices
// (0 the mouse, 1 to 9 touch contacts) and the typed text, with its accessors, clears and key map.
// Window messages never write it; IO_Update, once per tick, publishes the pending state into it,
// so one frame sees one input. Pressed and released bytes hold for exactly the frame that
// published them. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int kKeyCount = 256;
inline constexpr int kPointerDeviceCount = 10;
inline constexpr int kMouseButtonCount = 5;
inline constexpr int kButtonSlotCount = kPointerDeviceCount * kMouseButtonCount;
// Codes of the typed text, its ending 0 code included; at most kTypedTextMaxLength are held.
inline constexpr int kTypedTextCodes = 1025;
inline constexpr int kTypedTextMaxLength = 1024;

struct InputState {
    uint8_t keyDown[kKeyCount];
    uint8_t keyPressed[kKeyCount];
    uint8_t keyReleased[kKeyCount];
    int32_t key;                                 // most recently pressed key still held, 0 for none
    int32_t lastKey;
    uint32_t lastChar;
    uint32_t text[kTypedTextCodes];              // ended by a 0 code; text[1024] is always 0
    int32_t textLength;                          // shared with the pending text
    // Per device; button arrays are device-major (device d, button slot b at d * 5 + b).
    int32_t pointerX[kPointerDeviceCount];
    int32_t pointerY[kPointerDeviceCount];
    int32_t currentButton[kPointerDeviceCount];  // 0 when no button is held
    int32_t lastButton[kPointerDeviceCount];
    uint8_t buttonDown[kButtonSlotCount];
    uint8_t buttonPressed[kButtonSlotCount];
    uint8_t buttonReleased[kButtonSlotCount];
    uint8_t wheelUp[kPointerDeviceCount];
    uint8_t wheelDown[kPointerDeviceCount];
    int32_t cursorScreenX;
    int32_t cursorScreenY;
    int32_t mouseClientX;                        // the client-area copy kept in the frame file
    int32_t mouseClientY;
    uint8_t anyKeyDown;
    uint8_t anyKeyPressed;
    uint8_t anyKeyReleased;
    int32_t frameCounter;
};

extern InputState PublishedInput;

// Start-up, the per-tick publication and shutdown. IO_Init takes the "-record" and "-playback"
// settings of Startup; the frame file's mode then holds until IO_Shutdown. It also hands the
// pointer accessors to the graphics device's room mouse (GR_SetPointerSource).
void IO_Init();
void IO_Update();
void IO_Shutdown();

// While "-playback" runs the game sees only the frame file, the direct key queries included.
bool IO_PlaybackActive();

// Clears leave the key map and the frame file alone; each clears published and pending together.
void IO_Clear();
void IO_ResetKeyboard();
void IO_ResetMouseDevice(int device);
void IO_ClearKey(int key);
void IO_ClearMouseButton(int button, int device);

// Accessors answer 0 or false outside their range (keys 0 to 255, buttons 1 to 5, devices 0 to 9).
bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
bool IO_ButtonDown(int button, int device);
bool IO_ButtonPressed(int button, int device);
bool IO_ButtonReleased(int button, int device);
int32_t IO_GetMouseButton(int device);
int32_t IO_GetLastMouseButton(int device);
void IO_SetMouseButton(int button, int device);
void IO_SetLastMouseButton(int button, int device);
bool IO_WheelUp(int device);
bool IO_WheelDown(int device);
int32_t IO_GetPointerX(int device);
int32_t IO_GetPointerY(int device);

int32_t IO_GetKey();
void IO_SetKey(int key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int key);
uint32_t IO_GetLastChar();
void IO_SetLastChar(int8_t c);

// The published text as UTF-8 in one reused area, valid until the next call; the caller copies
// it. Codes that are no character (surrogates, above U+10FFFF) come out as U+FFFD.
const char* IO_GetKeyboardString();
// Null empties the text; otherwise its first 1,024 code points. Both copy it to the pending text.
void IO_SetKeyboardString(const char* text);

// Key map: entry k is the key that a message for key k stands for; it starts as the identity.
int32_t IO_MapKey(int key);
void IO_SetKeyMap(int key, int value);
void IO_ResetKeyMap();
