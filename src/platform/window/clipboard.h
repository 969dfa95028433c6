// The desktop's clipboard as UTF-8 text. Under the offscreen video driver SDL keeps a clipboard
// inside the process, so the same calls serve headless runs. While SDL's video is not started
// there is no clipboard: no text, and a set does nothing. Main thread only.
#pragma once

#include <string>

bool Clipboard_HasText();
// The clipboard's text; empty when there is none or it cannot be read.
std::string Clipboard_GetText();
// The empty text clears the clipboard.
void Clipboard_SetText(const char* utf8);
