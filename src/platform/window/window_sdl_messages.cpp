// The SDL window layer's message queue: SDL events translated into window messages, the layer's
// own key-down table kept from every key it translates, posted keys, the posted quit and the
// termination signals, which come as the window's close.
#include "platform/system/platform_log.h"
#include "platform/system/termination_signals.h"
#include "platform/text/utf8_decode.h"
#include "platform/window/window_keys.h"
#include "platform/window/window_sdl.h"
#include "platform/window/x11_display.h"

#include <SDL.h>

#include <array>
#include <cstring>
#include <deque>

namespace {

constexpr int kAltKey = 18;
constexpr int kCtrlKey = 17;
constexpr int kNumLockKey = 144;
constexpr int kF4Key = 115;
constexpr int kEnterKey = 13;
constexpr int kWheelStep = 120;

std::deque<WindowMessage> queue;
bool quitPosted = false;

// Touch contacts: SDL's 64-bit finger ids become pointer ids 1 and up (the index plus one).
struct Finger {
    SDL_TouchID touch;
    SDL_FingerID finger;
    bool used;
};
std::array<Finger, 256> fingers;

void PushFront(const WindowMessage& message) { queue.push_front(message); }

WindowMessage Message(WindowMessageKind kind)
{
    WindowMessage message;
    message.kind = kind;
    return message;
}

// A side key (160 to 165) also sets or clears its generic key (16, 17, 18), which is down while
// either side is.
void SetKeyDown(const VirtualKey& key, bool down)
{
    if (!key.sideKey) {
        WindowDevices_SetKeyDown(key.key, down);
        return;
    }
    WindowDevices_SetKeyDown(key.sideKey, down);
    const int left = key.sideKey & ~1;
    WindowDevices_SetKeyDown(key.key, WindowDevices_KeyDown(left) || WindowDevices_KeyDown(left + 1));
}

void ClearKeys()
{
    for (int key = 0; key <= 255; ++key) WindowDevices_SetKeyDown(key, false);
}

// Alt without ctrl makes a system key message (ctrl with alt is the AltGr of many layouts).
void PushKey(const VirtualKey& key, bool down, bool repeat)
{
    SetKeyDown(key, down);
    const bool system = WindowDevices_KeyDown(kAltKey) && !WindowDevices_KeyDown(kCtrlKey);
    WindowMessage message;
    if (down) {
        message.kind = system ? WindowMessageKind::SysKeyDown : WindowMessageKind::KeyDown;
    } else {
        message.kind = system ? WindowMessageKind::SysKeyUp : WindowMessageKind::KeyUp;
    }
    message.key = key.key;
    message.repeat = repeat;
    message.extended = key.extended;
    WindowMessages_PushBack(message);
}

void TranslateKey(const SDL_KeyboardEvent& event)
{
    const VirtualKey key = VirtualKey_FromSdl(event.keysym.scancode, event.keysym.sym);
    if (key.key == 0) return;
    PushKey(key, event.state == SDL_PRESSED, event.repeat != 0);
}

void TranslateText(const SDL_TextInputEvent& event)
{
    // The copy is ended whatever the event held; the decoder never walks past that NUL.
    char text[sizeof event.text + 1] = {};
    std::memcpy(text, event.text, sizeof event.text);
    const char* cursor = text;
    while (uint32_t code = UTF8_DecodeNext(&cursor)) {
        WindowMessage message = Message(WindowMessageKind::Char);
        message.code = code;
        WindowMessages_PushBack(message);
    }
}

void SetCursorPosition(int32_t x, int32_t y)
{
    int left = 0, top = 0;
    SDL_GetWindowPosition(TheWindow->sdlWindow, &left, &top);
    WindowDevices_SetCursorPosition({left + x, top + y});
}

// SDL numbers the middle button 2 and the right one 3; the window procedure wants right 2 and
// middle 3. Other buttons give 0 and are dropped.
int ButtonNumber(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
    }
}

void TranslateButton(const SDL_MouseButtonEvent& event)
{
    const int button = ButtonNumber(event.button);
    if (button == 0) return;
    SetCursorPosition(event.x, event.y);
    const bool down = event.state == SDL_PRESSED;
    WindowMessage message = Message(down ? WindowMessageKind::MouseDown : WindowMessageKind::MouseUp);
    message.key = button;
    message.x = event.x;
    message.y = event.y;
    WindowMessages_PushBack(message);
}

void TranslateMotion(const SDL_MouseMotionEvent& event)
{
    SetCursorPosition(event.x, event.y);
    WindowMessage message = Message(WindowMessageKind::MouseMove);
    message.x = event.x;
    message.y = event.y;
    WindowMessages_PushBack(message);
}

// The sign of the precise amount: a small high-resolution step can leave the whole-number one 0.
// A purely sideways turn yields nothing.
void TranslateWheel(const SDL_MouseWheelEvent& event)
{
    float amount = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.preciseY : event.preciseY;
    if (amount == 0.0f) return;
    WindowMessage message = Message(WindowMessageKind::MouseWheel);
    message.wheelDelta = amount > 0.0f ? kWheelStep : -kWheelStep;
    WindowMessages_PushBack(message);
}

Finger* FindFinger(SDL_TouchID touch, SDL_FingerID finger)
{
    for (Finger& slot : fingers) {
        if (slot.used && slot.touch == touch && slot.finger == finger) return &slot;
    }
    return nullptr;
}

Finger* TakeFinger(SDL_TouchID touch, SDL_FingerID finger)
{
    for (Finger& slot : fingers) {
        if (!slot.used) {
            slot = {touch, finger, true};
            return &slot;
        }
    }
    return nullptr;
}

// A contact that found no id when it went down is dropped for its whole life.
void TranslateFinger(const SDL_TouchFingerEvent& event)
{
    Finger* finger = event.type == SDL_FINGERDOWN ? TakeFinger(event.touchId, event.fingerId)
                                                  : FindFinger(event.touchId, event.fingerId);
    if (!finger) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(TheWindow->sdlWindow, &width, &height);
    WindowMessage message = Message(event.type == SDL_FINGERDOWN   ? WindowMessageKind::PointerDown
                                    : event.type == SDL_FINGERUP   ? WindowMessageKind::PointerUp
                                                                   : WindowMessageKind::PointerUpdate);
    message.pointerId = static_cast<int32_t>(finger - fingers.data()) + 1;
    message.x = static_cast<int32_t>(event.x * static_cast<float>(width));
    message.y = static_cast<int32_t>(event.y * static_cast<float>(height));
    if (event.type == SDL_FINGERUP) finger->used = false;
    WindowMessages_PushBack(message);
}

void PushActivation(WindowMessageKind kind, bool active)
{
    WindowMessage message = Message(kind);
    message.active = active;
    WindowMessages_PushBack(message);
}

// The order a desktop system sends them when the window comes to the front or leaves it. Keys
// released while the window had no focus never reach it, so losing it forgets every key.
void TranslateFocus(bool gained)
{
    TheWindow->active = gained;
    if (gained) {
        PushActivation(WindowMessageKind::NcActivate, true);
        PushActivation(WindowMessageKind::ActivateApp, true);
        PushActivation(WindowMessageKind::Activate, true);
        WindowMessages_PushBack(Message(WindowMessageKind::SetFocus));
    } else {
        ClearKeys();
        PushActivation(WindowMessageKind::NcActivate, false);
        PushActivation(WindowMessageKind::Activate, false);
        PushActivation(WindowMessageKind::ActivateApp, false);
        WindowMessages_PushBack(Message(WindowMessageKind::KillFocus));
    }
}

// Only a size made outside the program counts: SDL reports the program's own resizes as
// SIZE_CHANGED alone. Minimising sends no size.
void TranslateResize(const SDL_WindowEvent& event)
{
    WindowMessage message = Message(WindowMessageKind::Size);
    message.width = event.data1;
    message.height = event.data2;
    WindowMessages_PushBack(message);
}

void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    if (event.windowID != TheWindow->id) return;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: WindowMessages_PushBack(Message(WindowMessageKind::Close)); break;
    case SDL_WINDOWEVENT_RESIZED: TranslateResize(event); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: TranslateFocus(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: TranslateFocus(false); break;
    case SDL_WINDOWEVENT_ENTER: WindowMessages_PushBack(Message(WindowMessageKind::SetCursor)); break;
    default: break;
    }
}

// Input events belong to the one window whatever window SDL names (without the input focus,
// as under the offscreen driver, it names none).
void TranslateEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: WindowMessages_PushBack(Message(WindowMessageKind::Close)); break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(event.key); break;
    case SDL_TEXTINPUT: TranslateText(event.text); break;
    case SDL_MOUSEMOTION: TranslateMotion(event.motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(event.button); break;
    case SDL_MOUSEWHEEL: TranslateWheel(event.wheel); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: TranslateFinger(event.tfinger); break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: WindowMessages_PushBack(Message(WindowMessageKind::DeviceChange)); break;
    case SDL_SYSWMEVENT: X11Display_NoteEvent(event); break;
    default: break;
    }
}

// A posted generic modifier stands for its left key; a posted side key comes as its generic key
// with its side, like one from the keyboard.
VirtualKey PostedKey(int virtualKey)
{
    if (virtualKey >= 16 && virtualKey <= 18) {
        return {static_cast<uint8_t>(virtualKey), false, static_cast<uint8_t>(160 + 2 * (virtualKey - 16))};
    }
    if (virtualKey >= 160 && virtualKey <= 165) {
        const bool right = virtualKey & 1;
        return {static_cast<uint8_t>(16 + (virtualKey - 160) / 2), right && virtualKey != 161,
                static_cast<uint8_t>(virtualKey)};
    }
    return {static_cast<uint8_t>(virtualKey), false, 0};
}

// A signal that comes before the window waits for it: the close it stands for is the window's,
// and the window procedure is what ends the game. So does the window's destruction by another
// program, found among the events or in a request on the window the display server refused.
void ReadEvents()
{
    if (!TheWindow) return;
    if (TerminationSignals_Consume()) WindowMessages_PushBack(Message(WindowMessageKind::Close));
    SDL_Event event;
    while (SDL_PollEvent(&event)) TranslateEvent(event);
    if (X11Display_TakeWindowLost()) WindowMessages_PushBack(Message(WindowMessageKind::Close));
}

}  // namespace

void WindowMessages_PushBack(const WindowMessage& message) { queue.push_back(message); }

void WindowMessages_Reset()
{
    queue.clear();
    fingers = {};
}

bool PlatformWindow_PeekMessage(WindowMessage* message)
{
    if (queue.empty()) ReadEvents();
    if (!queue.empty()) {
        *message = queue.front();
        queue.pop_front();
        return true;
    }
    if (!quitPosted) return false;
    quitPosted = false;
    *message = Message(WindowMessageKind::Quit);
    return true;
}

void PlatformWindow_TranslateMessage(const WindowMessage& message)
{
    const int key = message.key;
    if (message.kind == WindowMessageKind::KeyDown && (key == 8 || key == 9 || key == kEnterKey || key == 27)) {
        WindowMessage character = Message(WindowMessageKind::Char);
        character.code = static_cast<uint32_t>(key);
        PushFront(character);
    } else if (message.kind == WindowMessageKind::SysKeyDown && key == kEnterKey) {
        WindowMessage menu = Message(WindowMessageKind::KeyMenu);
        menu.code = kEnterKey;
        PushFront(menu);
    }
}

intptr_t PlatformWindow_DispatchMessage(const WindowMessage& message)
{
    if (!TheWindow || message.kind == WindowMessageKind::Quit) return 0;
    return TheWindow->procedure(TheWindow, message);
}

intptr_t PlatformWindow_DefaultProcedure(PlatformWindow*, const WindowMessage& message)
{
    if (message.kind == WindowMessageKind::SysKeyDown && message.key == kF4Key) {
        PushFront(Message(WindowMessageKind::Close));
    }
    return 0;
}

void PlatformWindow_PostQuit() { quitPosted = true; }

void PlatformWindow_TakeTerminationSignals()
{
    // SDL's own handlers would come and go with its video system; the runner's stay.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!TerminationSignals_Take()) PlatformLog_Printf("SIGTERM, SIGINT, SIGHUP and SIGPIPE could not be taken\n");
}

void PlatformWindow_PostKey(int virtualKey, bool down)
{
    if (!TheWindow || virtualKey < 1 || virtualKey > 255) return;
    const VirtualKey key = PostedKey(virtualKey);
    const bool wasDown = WindowDevices_KeyDown(key.sideKey ? key.sideKey : key.key);
    if (virtualKey == kNumLockKey && down) SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
    PushKey(key, down, down && wasDown);
}

bool PlatformWindow_NumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }
