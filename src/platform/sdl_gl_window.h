// A window with an OpenGL 3.3 core context, the least the OpenGL device needs: made, made
// current, swapped and destroyed on the main thread. The context lives as long as the window,
// so every device object must be released before the window is destroyed.
#pragma once

struct SdlGlWindow;

struct SdlGlWindowStyle {
    bool visible = false;
    bool resizable = false;
    bool borderless = false;
};

// A window of the given client size and style, centred; null (with a debug console line saying
// why) when SDL or the context cannot be had.
SdlGlWindow* SdlGlWindow_Create(const char* title, int width, int height, const SdlGlWindowStyle& style);
void SdlGlWindow_Destroy(SdlGlWindow* window);
bool SdlGlWindow_MakeCurrent(SdlGlWindow* window);
// Shows the back buffer; interval 0 does not wait for a vertical blank, 1 does.
void SdlGlWindow_Swap(SdlGlWindow* window, int interval);
