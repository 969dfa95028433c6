// A window with an OpenGL 3.3 core context, the least the OpenGL device and the graphics
// device's display changes need: made, made current, swapped, placed, switched to fullscreen and
// destroyed on the main thread. The context lives as long as the window, so every device object
// must be released before the window is destroyed. A null window is accepted where noted and
// changes nothing, so that the display logic also runs with no window at all.
#pragma once

#include <cstdint>

struct SdlGlWindow;

struct SdlGlWindowStyle {
    bool visible = false;
    bool resizable = false;
    bool borderless = false;
    // Whether a video driver that shows nothing (offscreen, dummy) may stand in for a display.
    bool windowlessAllowed = false;
};

// A window of the given client size and style, centred; null (with a debug console line naming
// the video driver and SDL's error) when SDL or the context cannot be had. The video driver is
// the one SDL_VIDEODRIVER names; else one that shows the window on a display (X11, Wayland, KMS),
// a start that a display server refused tried again a few times; only a style that allows it
// lets SDL go on to the drivers without a window.
SdlGlWindow* SdlGlWindow_Create(const char* title, int width, int height, const SdlGlWindowStyle& style);
// Once per process, before it starts any thread (it sets an environment variable): the software
// GL driver draws on the thread that calls it, unless the user chose its threads
// (LP_NUM_THREADS). That driver's threads can wake the thread waiting for a draw's fence after
// the waiter has already seen the fence done and freed it, writing into the freed block; the C
// heap is then corrupt and the process dies a while later, the more often the busier the machine.
// With no driver threads no fence is signalled from another thread. Drivers of real GPUs never
// read the variable.
void SdlGlWindow_SettleDriverThreads();
// Before SDL starts anything: its controllers and its video ask the session bus (for devices, the
// screensaver, input methods), and with no bus named libdbus would start one of its own for the X
// display (dbus-launch), a process that outlives the game and is left half made when the game is
// killed as it starts. Unless the user names a bus, none is asked for.
void SdlGlWindow_SettleSessionBus();
void SdlGlWindow_Destroy(SdlGlWindow* window);
bool SdlGlWindow_MakeCurrent(SdlGlWindow* window);
// Shows the back buffer; interval 0 does not wait for a vertical blank, 1 does.
void SdlGlWindow_Swap(SdlGlWindow* window, int interval);
// The clock's reading when the last swap returned; 0 before the first.
int64_t SdlGlWindow_LastSwapTime(const SdlGlWindow* window);

// The display holding most of the window (-1 when unknown).
int SdlGlWindow_DisplayIndex(const SdlGlWindow* window);

// Null windows: these do nothing, and the position reads false.
void SdlGlWindow_Show(SdlGlWindow* window);
// Moves the client area's top-left corner to (x, y) of the desktop and sizes the client area.
void SdlGlWindow_Place(SdlGlWindow* window, int x, int y, int width, int height);
bool SdlGlWindow_Position(const SdlGlWindow* window, int* x, int* y);
// The client area's size; false for a null window.
bool SdlGlWindow_ClientSize(const SdlGlWindow* window, int* width, int* height);
// The frame around the client area on each side (left, top, right, bottom); all 0 where the
// window manager does not tell.
void SdlGlWindow_Borders(const SdlGlWindow* window, int* left, int* top, int* right, int* bottom);
bool SdlGlWindow_IsResizable(const SdlGlWindow* window);
// Limits of the client size the user can drag to; 0 is no limit.
void SdlGlWindow_SetSizeLimits(SdlGlWindow* window, int minWidth, int minHeight, int maxWidth, int maxHeight);
// Moves the pointer to a client point of the window, or to a desktop point; the desktop move
// does nothing where the video driver cannot move it, or while SDL's video is not started.
void SdlGlWindow_WarpPointer(SdlGlWindow* window, int x, int y);
void SdlGlWindow_WarpPointerGlobal(int x, int y);
// The pointer in desktop coordinates; 0, 0 while SDL's video is not started.
void SdlGlWindow_GlobalPointer(int* x, int* y);
// With or without a frame (the windowed style or the fullscreen one).
void SdlGlWindow_SetBordered(SdlGlWindow* window, bool bordered);
// Desktop fullscreen on the window's display, or back to a window; false when refused.
bool SdlGlWindow_SetFullscreen(SdlGlWindow* window, bool fullscreen);

// The displays, in desktop coordinates, with their current refresh rate (0 when unknown); none
// while SDL's video is not started.
struct SdlDisplay {
    int x, y, width, height;
    int refreshRate;
};

int SdlGlWindow_DisplayCount();
bool SdlGlWindow_Display(int index, SdlDisplay* display);
