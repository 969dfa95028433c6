// The window layer: the runner's one top-level window and the message queue of the main thread,
// shaped like the desktop window API the shell was designed around (create with a style, caption,
// cursor, show, focus, capture, peek, translate, dispatch, post quit). Input and window events of
// the back end (SDL2) come out as WindowMessages for the window procedure the shell installs.
// Every key event the layer turns into a message first updates the layer's own key-down table
// (platform/window/window_device_state.h), so the direct key queries see injected keys too. Without
// a window no call reaches SDL's video, which a window that failed has already taken down. Main
// thread only.
#pragma once

#include "platform/window/window_device_state.h"

#include <cstdint>

struct PlatformWindow;
struct SdlGlWindow;

enum class WindowMessageKind : uint8_t {
    Quit,          // the posted quit; never dispatched
    Close,         // the player or the system asks the window to close
    Destroy,       // sent by PlatformWindow_Destroy before the window goes
    Size,          // width, height: the new client size (never sent for a minimised window)
    Activate,      // active: the window became the active one or stopped being it
    ActivateApp,   // active: the application gained or lost the foreground
    NcActivate,    // active: the frame shows the window as active or inactive
    SetFocus,
    KillFocus,
    SetCursor,     // the pointer came over the client area
    MouseDown,     // button 1 left, 2 right, 3 middle, 4 and 5 the extra buttons; x, y client
    MouseUp,
    MouseMove,     // x, y client
    MouseWheel,    // wheelDelta: positive away from the player
    KeyDown,       // key, repeat, extended
    KeyUp,
    SysKeyDown,    // a key message while alt is held
    SysKeyUp,
    Char,          // code: one whole code point
    KeyMenu,       // code: the key chosen with alt (13 for Alt+Enter)
    DeviceChange,  // a game controller or joystick came or went
    PointerDown,   // pointerId (1 and above), x, y client
    PointerUpdate,
    PointerUp,
};

struct WindowMessage {
    WindowMessageKind kind = WindowMessageKind::Quit;
    int32_t key = 0;         // virtual key (0 to 255) or mouse button
    uint32_t code = 0;
    bool repeat = false;     // the key was already down before this message
    bool extended = false;   // the key is one of those a PC keyboard marks extended (right ctrl, ...)
    bool active = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t wheelDelta = 0;
    int32_t pointerId = 0;
};

// Answers the message; messages it does not take go on to PlatformWindow_DefaultProcedure.
using WindowProcedure = intptr_t (*)(PlatformWindow* window, const WindowMessage& message);

struct PlatformWindowDesc {
    const char* title = "";
    int32_t width = 0;   // client size
    int32_t height = 0;
    bool resizable = false;
    bool borderless = false;
    // Whether a video driver that shows nothing may stand in for a display (sdl_gl_window.h).
    bool windowlessAllowed = false;
    WindowProcedure procedure = nullptr;
};

// The window is created hidden and centred, with an OpenGL context the graphics device draws
// through. Null when the back end cannot make it (the reason, with the video driver, is on the
// debug console) or when a window exists already: the layer holds one window at a time.
PlatformWindow* PlatformWindow_Create(const PlatformWindowDesc& desc);
// Sends Destroy to the procedure, then closes the window; queued messages for it are dropped.
void PlatformWindow_Destroy(PlatformWindow* window);
SdlGlWindow* PlatformWindow_GlWindow(PlatformWindow* window);

void PlatformWindow_SetTitle(PlatformWindow* window, const char* utf8);
// The first show queues one Size message with the client size, the one a new window gets.
void PlatformWindow_Show(PlatformWindow* window);
void PlatformWindow_Restore(PlatformWindow* window);
void PlatformWindow_Minimize(PlatformWindow* window);
void PlatformWindow_Raise(PlatformWindow* window);
void PlatformWindow_SetTopmost(PlatformWindow* window, bool topmost);
void PlatformWindow_Focus(PlatformWindow* window);
// Keeps mouse messages coming while a button is held outside the window, where the back end can.
void PlatformWindow_SetCapture(PlatformWindow* window, bool capture);
// Whether the window has the input focus. A back end that never reports focus (the offscreen
// video driver) counts its window as active, so headless runs behave like a focused window.
bool PlatformWindow_IsActive(PlatformWindow* window);
// Whether the layer's window has the keyboard focus; false without a window.
bool PlatformWindow_HasInputFocus();
// The native objects native extensions may ask for: the SDL window and the GL context; null
// without a window.
void* PlatformWindow_NativeWindow();
void* PlatformWindow_NativeContext();

struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
};
// The primary display's size, also before any window exists; 0 by 0 when the back end cannot tell.
// Asked before the window, it is asked of the video driver the window will take
// (`windowlessAllowed` as the window's), which stays started for that window.
ScreenSize PlatformWindow_ScreenSize(bool windowlessAllowed);

// The system pointer shapes in the table order of the window-cursor builtins. None and
// LastNone hide the pointer, as does any value outside the table.
enum class SystemCursor : int {
    Arrow, None, Cross, IBeam, SizeNESW, SizeNS, SizeNWSE, SizeWE,
    UpArrow, Wait, Hand, No, AppStarting, Help, SizeAll, LastNone,
};
// The pointer's shape over the window; nothing without one.
void PlatformWindow_SetCursor(SystemCursor cursor);

// From this call on, SIGTERM and SIGINT ask the window to close, wherever they land: each comes
// out of the queue as a Close message once a window exists (at once when one does). Called once,
// at the process's start.
void PlatformWindow_TakeTerminationSignals();

// How the process ends when the connection to the display server is lost under the window: the
// line naming the display and the failure is on the log first, and the end must not return. The
// shell hands in its orderly end, which stops the runner's threads before the process exits;
// without one the process exits at once. A window another program destroyed is not such an end:
// it comes out of the queue as the window's Close.
using WindowDisplayLostEnd = void (*)(int exitCode);
void PlatformWindow_SetDisplayLostEnd(WindowDisplayLostEnd end);

// Takes the next message off the queue, reading the back end's events when it is empty; the
// posted quit comes only when nothing else is waiting. False when there is no message.
bool PlatformWindow_PeekMessage(WindowMessage* message);
// Queues the messages a key message yields next: the characters backspace (8), tab (9), enter
// (13) and escape (27), which the back end never delivers as text, and KeyMenu for Alt+Enter.
void PlatformWindow_TranslateMessage(const WindowMessage& message);
intptr_t PlatformWindow_DispatchMessage(const WindowMessage& message);
// What the system does with a message the procedure did not take: Alt+F4 closes the window.
intptr_t PlatformWindow_DefaultProcedure(PlatformWindow* window, const WindowMessage& message);
void PlatformWindow_PostQuit();

// A key stroke of the runner's own: it updates the layer's key table and comes back from the
// queue as an ordinary key message; nothing outside the process sees it. Generic shift, ctrl
// and alt (16, 17, 18) stand for their left keys; num lock (144) going down toggles num lock.
void PlatformWindow_PostKey(int virtualKey, bool down);
// Num lock as this process sees it: the back end's state, toggled by posted num-lock keys.
bool PlatformWindow_NumLockOn();
