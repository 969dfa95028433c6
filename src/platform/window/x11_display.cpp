// Xlib's error and I/O error handlers, the watch on faults a lost X server leaves in the GL driver,
// the watch on the window's destruction from outside, and the answers to SDL's waits on the
// window's mapping that such a window would leave unanswered.
// Invariant: neither the I/O error handler nor a fault taken for the display's loss returns (Xlib
// would exit() on its own), and nothing here asks the display anything once its connection is lost.
#include "platform/window/x11_display.h"

#include "platform/system/platform_log.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

WindowDisplayLostEnd displayLostEnd = nullptr;
// Reads of a lost connection's last words before its end is looked for: a server that went on
// sending would otherwise hold the end back for ever.
constexpr int kLongestDrain = 256;
bool failuresTaken = false;
::Window watchedWindow = 0;
Display* watchedDisplay = nullptr;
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

[[noreturn]] void EndOnLostConnection(Display* display)
{
    PlatformLog_Printf("X11: the connection to display %s is lost (%s); the game ends\n", XDisplayString(display),
                       X11Display_ConnectionFailure(ConnectionNumber(display)));
    if (displayLostEnd != nullptr) displayLostEnd(1);
    std::exit(1);
}

int OnConnectionLost(Display* display) { EndOnLostConnection(display); }

// Mesa's GLX reads some of the server's replies through XCB and uses them unchecked: a reply the
// lost connection left null faults the process before Xlib hears of the loss. A fault while the
// watched window's connection has failed, or while the X server of DISPLAY no longer takes
// connections, is that loss. Nothing orderly can run in a fault
// handler, so it writes the loss's line and ends at once with exit code 1 (no destructor runs
// beside the runner's threads); any other fault goes on to the handler that was there before.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS};
struct sigaction faultBefore[std::size(kFaultSignals)];
// The socket of the watched window's display connection (-1 without one); the server's end of a
// lost one is closed.
int watchedConnection = -1;
// The server's socket for a local DISPLAY (":N", "unix:N"); empty for any other.
char serverSocket[sizeof(sockaddr_un::sun_path)] = {};
char lostLine[160] = {};

bool ServerGone()
{
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, serverSocket, sizeof serverSocket);
    const bool refused = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    close(probe);
    return refused;
}

// XCB has read all the server sent before its end, so a closed connection has nothing left but
// that end.
bool ConnectionClosed()
{
    if (watchedConnection < 0) return false;
    char next = 0;
    const ssize_t peeked = recv(watchedConnection, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && (errno == ECONNRESET || errno == EPIPE));
}

void OnFault(int signal, siginfo_t*, void*)
{
    if (ConnectionClosed() || (serverSocket[0] != 0 && ServerGone())) {
        [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, lostLine, std::strlen(lostLine));
        _exit(1);
    }
    // The faulting instruction runs again and meets the handler that was there before.
    for (size_t i = 0; i < std::size(kFaultSignals); ++i)
        if (kFaultSignals[i] == signal) sigaction(signal, &faultBefore[i], nullptr);
}

// Prepares the fault's line for the display DISPLAY names, when it is a local one.
void NoteServerSocket()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return;
    const char* number = std::strncmp(display, "unix:", 5) == 0 ? display + 5 : display[0] == ':' ? display + 1 : nullptr;
    if (number == nullptr || *number < '0' || *number > '9') return;
    char digits[16] = {};
    for (size_t i = 0; i + 1 < sizeof digits && number[i] >= '0' && number[i] <= '9'; ++i) digits[i] = number[i];
    std::snprintf(serverSocket, sizeof serverSocket, "/tmp/.X11-unix/X%s", digits);
    std::snprintf(lostLine, sizeof lostLine, "X11: the connection to display %s is lost (the server closed it); the game ends\n",
                  display);
}

// Installed again at each start of the x11 driver, since the crash report's handler may have been put
// over it in between; never over itself, which would leave no handler to go on to.
void WatchFaults()
{
    NoteServerSocket();
    struct sigaction watch {};
    watch.sa_sigaction = OnFault;
    watch.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&watch.sa_mask);
    for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
        struct sigaction current {};
        sigaction(kFaultSignals[i], nullptr, &current);
        if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == OnFault) continue;
        sigaction(kFaultSignals[i], &watch, &faultBefore[i]);
    }
}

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

// The serial of the words put in front of the queue for SDL's waits on the window's mapping; the
// server numbers its own events from its first request on, so none of them has it.
constexpr unsigned long kAnswerSerial = 0;

Bool IsMapAnswer(Display*, XEvent* event, XPointer)
{
    return (event->type == MapNotify || event->type == UnmapNotify) && event->xany.send_event == True &&
           event->xany.serial == kAnswerSerial && event->xany.window == watchedWindow;
}

}  // namespace

void PlatformWindow_SetDisplayLostEnd(WindowDisplayLostEnd end) { displayLostEnd = end; }

const char* X11Display_ConnectionFailure(int connection)
{
    int pending = 0;
    socklen_t size = sizeof pending;
    if (getsockopt(connection, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0) return std::strerror(pending);
    // What the server sent before its end is of no more use: read off, it leaves the end itself.
    char unread[4096];
    for (int attempt = 0; attempt < kLongestDrain; ++attempt) {
        const ssize_t got = recv(connection, unread, sizeof unread, MSG_DONTWAIT);
        if (got == 0) return "the server closed it";
        if (got < 0 && errno != EINTR)
            return errno == EAGAIN || errno == EWOULDBLOCK ? "Xlib could not go on with it" : std::strerror(errno);
    }
    return "Xlib could not go on with it";
}

void X11Display_TakeFailures()
{
    if (failuresTaken) return;
    failuresTaken = true;
    XSetErrorHandler(OnRequestRefused);
    XSetIOErrorHandler(OnConnectionLost);
}

void X11Display_VideoStarted()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) WatchFaults();
}

void X11Display_WatchWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    watchedWindow = info.info.x11.window;
    watchedDisplay = info.info.x11.display;
    watchedConnection = ConnectionNumber(info.info.x11.display);
    lostWindow = 0;
    closeOwed = false;
    int opcode = 0, eventBase = 0;
    if (!XQueryExtension(info.info.x11.display, "GLX", &opcode, &eventBase, &glxErrorBase)) glxErrorBase = 0;
    XSetIOErrorExitHandler(info.info.x11.display, OnConnectionLostExit, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void X11Display_AnswerMapWait(bool mapped)
{
    if (watchedWindow == 0 || watchedDisplay == nullptr) return;
    XEvent word{};
    if (mapped) {
        word.xmap = XMapEvent{MapNotify, kAnswerSerial, True, watchedDisplay, watchedWindow, watchedWindow, False};
    } else {
        word.xunmap = XUnmapEvent{UnmapNotify, kAnswerSerial, True, watchedDisplay, watchedWindow, watchedWindow, False};
    }
    XPutBackEvent(watchedDisplay, &word);
}

void X11Display_DropMapAnswer()
{
    if (watchedWindow == 0 || watchedDisplay == nullptr) return;
    XEvent unused;
    XCheckIfEvent(watchedDisplay, &unused, IsMapAnswer, nullptr);
}

void X11Display_StopWatching()
{
    X11Display_AnswerMapWait(false);
    watchedWindow = 0;
    watchedDisplay = nullptr;
    watchedConnection = -1;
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

// The question is asked of the window while it is watched, so the server's refusal is the window's
// loss, told once, and the requests of its destroy are refused quietly.
bool X11Display_WindowDestroyedFromOutside(SDL_Window* window)
{
    X11Display_WatchWindow(window);
    if (watchedWindow == 0) return false;
    XWindowAttributes attributes;
    XGetWindowAttributes(watchedDisplay, watchedWindow, &attributes);
    const bool lost = X11Display_TakeWindowLost();
    X11Display_StopWatching();
    return lost;
}
