// Xlib's failures under SDL's x11 video driver, taken by the window layer: left to Xlib's defaults,
// a lost connection to the display server or a request it refused ends the process with exit()
// from inside whatever call met it (a swap in the middle of a frame) while the runner's threads
// still run. Here a lost connection ends the process through the end the shell hands down
// (PlatformWindow_SetDisplayLostEnd, window.h) after one line naming the display and the failure;
// a refused request is one line and the game goes on, unless it is about the watched window: that
// window was destroyed by another program, which comes out of the message queue as the window's
// close. A fault once the window's connection is closed, or while the X server is gone, is that
// loss too (Mesa's GLX uses replies the lost connection left null). For the other files of the window layer only; main thread.
#pragma once

struct SDL_Window;
union SDL_Event;

// Installs the handlers for every display the process opens. Called before SDL's video starts, so
// that SDL's own error handler, put over them, hands on every error SDL does not expect. Calling
// it again changes nothing.
void X11Display_TakeFailures();
// After each start of SDL's video: on the x11 driver, faults are watched for the loss of the
// display DISPLAY names (again, when another fault handler was put over the watch since).
void X11Display_VideoStarted();
// Watches the window (the layer's one window) for its destruction from outside; a window on
// another video driver is not watched.
void X11Display_WatchWindow(SDL_Window* window);
// Before the layer destroys the window itself (the destroy begins with a hide).
void X11Display_StopWatching();
// Before SDL shows or restores the watched window (mapped) or hides it: SDL may then wait for the
// server's word that the window was mapped or unmapped, which of a window another program
// destroyed, at any moment up to the call, never comes. Put in front of the queue, the word ends
// that wait at once; the server's own, for a window still there, comes later and changes nothing.
void X11Display_AnswerMapWait(bool mapped);
// After the call: the word SDL did not wait for (the window was already in that state) is taken
// back, so that it is never read as the window's own.
void X11Display_DropMapAnswer();
// Reads the display server's event that SDL passes on (SDL_SYSWMEVENT, which watching enables).
void X11Display_NoteEvent(const SDL_Event& event);
// True once after another program destroyed the watched window (its line is on the log).
bool X11Display_TakeWindowLost();
// What failed on a lost display connection, as its socket (ConnectionNumber) shows it: the
// server's end ("the server closed it"), the system's error on the socket, or, with the socket
// still open, Xlib's own refusal to go on. Xlib's errno is that of whatever call came last (often
// a read that merely found nothing waiting), never what failed.
const char* X11Display_ConnectionFailure(int connection);
// After the window's OpenGL context could not be made: true, with the line of a window destroyed
// from outside, when another program destroyed the window meanwhile (the context fails on a
// window gone, which says nothing of the display's OpenGL). The window is not watched afterwards.
bool X11Display_WindowDestroyedFromOutside(SDL_Window* window);
