/*
 * Prints the text and a line break on the error console, through "%s" so that a '%' in the message
 * stays as it is.
 */
#include "io/message_box.h"

#include "core/console.h"

void ShowMessageUTF8(const char* text) { ErrorConsolePrintf("%s\n", text); }
