// The SDL window under an SdlGlWindow and the start of SDL's video system, for the other SDL
// layers of src/platform only (the window layer moves, shows and reads the same window the
// graphics device draws into, and asks the screen's size of the driver the window will take).
#pragma once

struct SDL_Window;
struct SdlGlWindow;

// Takes one more reference to SDL's video system, started on the driver SdlGlWindow_Create
// chooses (windowless drivers only when allowed); false, with the debug console line, when none
// starts. SDL_QuitSubSystem(SDL_INIT_VIDEO) gives the reference back.
bool SdlVideo_Start(bool windowlessAllowed);

// Whether SDL's video system is started; every call of the window layer that needs it and has no
// window of its own asks first, since a window that failed has taken it down again.
bool SdlVideo_Up();

SDL_Window* SdlGlWindow_SdlWindow(SdlGlWindow* window);
void* SdlGlWindow_GlContext(SdlGlWindow* window);
