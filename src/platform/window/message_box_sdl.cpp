/*
 * Puts up modal notices and questions through SDL, and tells from the video driver's name whether
 * a person could see them. The calls that show a box do not make that check themselves; it is left
 * to the caller.
 */
#include "platform/window/message_box.h"

#include "platform/window/window_sdl.h"

#include <SDL.h>

#include <cstring>
#include <vector>

namespace {

constexpr int ButtonNo = 0;
constexpr int ButtonYes = 1;

SDL_Window* ParentWindow() { return TheWindow != nullptr ? TheWindow->sdlWindow : nullptr; }

bool DriverShowsWindows(const char* driver)
{
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

}  // namespace

bool PlatformMessageBox_CanShow()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && DriverShowsWindows(driver);
}

// No driver named means the desktop's own.
bool PlatformVideo_ShowsWindows()
{
    // Once video runs, the driver in use decides, not the hint.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return PlatformMessageBox_CanShow();
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return chosen == nullptr || DriverShowsWindows(chosen);
}

void PlatformMessageBox_Show(const char* caption, const char* text)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, ParentWindow());
}

bool PlatformMessageBox_Ask(const char* caption, const char* text)
{
    // Escape presses No, so only an explicit Yes gives true.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ButtonYes, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ButtonNo, "No"},
    };
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION, ParentWindow(), caption, text, 2, buttons, nullptr};
    // A box closed without a button answers success with no button id.
    int pressed = -1;
    return SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == ButtonYes;
}

int PlatformMessageBox_Choose(const char* caption, const char* text, const char* const* buttons, int count)
{
    std::vector<SDL_MessageBoxButtonData> data;
    // Each button's id is its index, so the id SDL reports is already the answer: pressing the
    // second of three gives 1. No button is bound to escape.
    for (int i = 0; i < count; ++i)
        data.push_back({i == 0 ? Uint32(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) : 0u, i, buttons[i]});
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, ParentWindow(), caption, text, count, data.data(), nullptr};
    // Starts at -1 because 0 is a real answer, the first button.
    int pressed = -1;
    return SDL_ShowMessageBox(&box, &pressed) == 0 ? pressed : -1;
}
