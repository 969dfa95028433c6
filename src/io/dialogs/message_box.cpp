#include "core/errors/message_box.h"

#include "core/consoles/console.h"

void ShowMessageUTF8(const char* text) { ErrorConsolePrintf("%s\n", text); }

void ShowMessageCaptioned(const char* caption, const char* text) { ErrorConsolePrintf("%s\n%s\n", caption, text); }
