// The SDL window under an SdlGlWindow, for the other SDL layers of src/platform only (the window
// layer moves, shows and reads the same window the graphics device draws into).
#pragma once

struct SDL_Window;
struct SdlGlWindow;

SDL_Window* SdlGlWindow_SdlWindow(SdlGlWindow* window);
void* SdlGlWindow_GlContext(SdlGlWindow* window);
