/*
 * Moves UTF-8 text between the caller and SDL's clipboard; text SDL hands out is copied, then
 * freed with SDL_free, and null is set as empty text.
 */
#include "platform/window/clipboard.h"

#include "platform/window/sdl_gl_window_sdl.h"

#include <SDL.h>

bool Clipboard_HasText() { return SdlVideo_Up() && SDL_HasClipboardText() == SDL_TRUE; }

std::string Clipboard_GetText()
{
    char* text = SdlVideo_Up() ? SDL_GetClipboardText() : nullptr;
    if (text == nullptr) return {};
    std::string copy(text);
    SDL_free(text);
    return copy;
}

void Clipboard_SetText(const char* utf8)
{
    if (SdlVideo_Up()) SDL_SetClipboardText(utf8 != nullptr ? utf8 : "");
}
