#include "platform/window/clipboard.h"

#include <SDL.h>

bool Clipboard_HasText() { return SDL_HasClipboardText() == SDL_TRUE; }

std::string Clipboard_GetText()
{
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return {};
    std::string copy(text);
    SDL_free(text);
    return copy;
}

void Clipboard_SetText(const char* utf8) { SDL_SetClipboardText(utf8 != nullptr ? utf8 : ""); }
