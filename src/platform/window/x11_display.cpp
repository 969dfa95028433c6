// Xlib's error and I/O error handlers, and the watch on the window's destruction from outside.
// Invariant: the I/O error handler never returns (Xlib would exit() on its own), and nothing here
// asks the display anything once its connection is lost.
#include "platform/window/x11_display.h"

#include "platform/system/platform_log.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

WindowDisplayLostEnd displayLostEnd = nullptr;
bool failuresTaken = false;
::Window watchedWindow = 0;
// The watched window once another program destroyed it: told once, and the requests on it that
// come after (the layer's own destroy among them) are refused quietly. The close it stands for
// waits for the message queue.
::Window lostWindow = 0;
bool closeOwed = false;
// The GLX protocol's errors, counted from the extension's first error code.
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadWindow = 12;
// The first error code of the GLX extension on the watched window's display (0 without it): a swap
// on a window gone is refused by GLX with an error of its own.
int glxErrorBase = 0;
// Requests refused so far, by major opcode: each is told once, so a request refused every frame
// does not flood the log.
std::bitset<256> refusalsTold;

// What the connection's last failure was, as the system tells it. A connection the server closed
// leaves no error of its own, only that of the last read that found nothing waiting.
const char* ConnectionFailure(int error)
{
    return error == 0 || error == EAGAIN ? "the server closed it" : std::strerror(error);
}

[[noreturn]] void EndOnLostConnection(Display* display)
{
    const int error = errno;
    PlatformLog_Printf("X11: the connection to display %s is lost (%s); the game ends\n", XDisplayString(display),
                       ConnectionFailure(error));
    if (displayLostEnd != nullptr) displayLostEnd(1);
    std::exit(1);
}

int OnConnectionLost(Display* display) { EndOnLostConnection(display); }

// Xlib calls this only when another handler that returned stood in for the one above.
void OnConnectionLostExit(Display* display, void*) { EndOnLostConnection(display); }

void NoteWindowLost(Display* display)
{
    if (watchedWindow == 0 || lostWindow == watchedWindow) return;
    lostWindow = watchedWindow;
    closeOwed = true;
    PlatformLog_Printf("X11: another program destroyed the window on display %s; it closes\n", XDisplayString(display));
}

bool DrawableError(int code)
{
    return code == BadWindow || code == BadDrawable ||
           (glxErrorBase != 0 && (code == glxErrorBase + kGlxBadDrawable || code == glxErrorBase + kGlxBadWindow));
}

bool AboutWindowGone(const XErrorEvent& error)
{
    if (!DrawableError(error.error_code)) return false;
    return (watchedWindow != 0 && error.resourceid == watchedWindow) || (lostWindow != 0 && error.resourceid == lostWindow);
}

int OnRequestRefused(Display* display, XErrorEvent* error)
{
    if (AboutWindowGone(*error)) {
        NoteWindowLost(display);
        return 0;
    }
    if (refusalsTold.test(error->request_code)) return 0;
    refusalsTold.set(error->request_code);
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    PlatformLog_Printf("X11: display %s refused request %u.%u: %s\n", XDisplayString(display),
                       static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code), text);
    return 0;
}

}  // namespace

void PlatformWindow_SetDisplayLostEnd(WindowDisplayLostEnd end) { displayLostEnd = end; }

void X11Display_TakeFailures()
{
    if (failuresTaken) return;
    failuresTaken = true;
    XSetErrorHandler(OnRequestRefused);
    XSetIOErrorHandler(OnConnectionLost);
}

void X11Display_WatchWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    watchedWindow = info.info.x11.window;
    lostWindow = 0;
    closeOwed = false;
    int opcode = 0, eventBase = 0;
    if (!XQueryExtension(info.info.x11.display, "GLX", &opcode, &eventBase, &glxErrorBase)) glxErrorBase = 0;
    XSetIOErrorExitHandler(info.info.x11.display, OnConnectionLostExit, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void X11Display_StopWatching()
{
    watchedWindow = 0;
    closeOwed = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
}

void X11Display_NoteEvent(const SDL_Event& event)
{
    const SDL_SysWMmsg* message = event.syswm.msg;
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = message->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watchedWindow) NoteWindowLost(x.xany.display);
}

bool X11Display_TakeWindowLost()
{
    const bool owed = closeOwed;
    closeOwed = false;
    return owed;
}
