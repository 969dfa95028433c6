// Modal messages to the player, declared here so that every layer can show one; io's dialogs
// (io/dialogs/message_box.cpp) show them. Until the window and its dialogs exist, a message is
// printed on the error console instead of shown in a top-most box captioned with the window title.
#pragma once

void ShowMessageUTF8(const char* text);
// The same under a caption of its own, for the reports that name their cause in the caption.
void ShowMessageCaptioned(const char* caption, const char* text);
